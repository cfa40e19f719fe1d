; Winbond 49V002P: 256 KB, boot block 32 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "49V002P", 0xDA, 0xB0, 256, 32, 8, 5

FLASH_SKELETON

MODULE_END
