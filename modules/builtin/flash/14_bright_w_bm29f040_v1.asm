; Bright(W) BM29F040_V1: 512 KB, boot block 64 KB, NVRAM 64 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Bright(W)", "BM29F040_V1", 0xAD, 0x40, 512, 64, 64, 5

FLASH_SKELETON

MODULE_END
