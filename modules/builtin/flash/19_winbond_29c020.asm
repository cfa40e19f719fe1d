; Winbond 29C020: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "29C020", 0xDA, 0x45, 256, 16, 8, 5

FLASH_SKELETON

MODULE_END
