; Intel N82802AB_1: 512 KB, boot block 64 KB, NVRAM 64 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "N82802AB_1", 0x89, 0xAD, 512, 64, 64, 12

FLASH_SKELETON

MODULE_END
