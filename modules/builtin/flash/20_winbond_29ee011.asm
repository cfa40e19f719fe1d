; Winbond 29EE011: 128 KB, boot block 8 KB, NVRAM 4 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "29EE011", 0xDA, 0xC1, 128, 8, 4, 5

FLASH_SKELETON

MODULE_END
