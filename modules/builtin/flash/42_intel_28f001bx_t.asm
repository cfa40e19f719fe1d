; Intel 28F001BX-T: 128 KB, boot block 8 KB, NVRAM 4 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "28F001BX-T", 0x89, 0x94, 128, 8, 4, 12

FLASH_SKELETON

MODULE_END
