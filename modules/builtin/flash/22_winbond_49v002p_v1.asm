; Winbond 49V002P_V1: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "49V002P_V1", 0xDA, 0xB0, 256, 16, 8, 5

FLASH_SKELETON

MODULE_END
