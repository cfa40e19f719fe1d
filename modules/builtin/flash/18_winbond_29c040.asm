; Winbond 29C040: 512 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "29C040", 0xDA, 0x46, 512, 16, 8, 5

FLASH_SKELETON

MODULE_END
