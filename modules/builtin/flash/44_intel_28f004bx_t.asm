; Intel 28F004BX-T: 512 KB, boot block 16 KB, NVRAM 8 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "28F004BX-T", 0x89, 0x78, 512, 16, 8, 12

FLASH_SKELETON

MODULE_END
