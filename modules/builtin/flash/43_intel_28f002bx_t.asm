; Intel 28F002BX-T: 256 KB, boot block 16 KB, NVRAM 8 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "28F002BX-T", 0x89, 0x7C, 256, 16, 8, 12

FLASH_SKELETON

MODULE_END
