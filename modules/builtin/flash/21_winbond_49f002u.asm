; Winbond 49F002U: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "49F002U", 0xDA, 0x0B, 256, 16, 8, 5

FLASH_SKELETON

MODULE_END
