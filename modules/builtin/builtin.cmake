# Builds the built-in module store: each NASM source assembled by the build command of
# vortline-module (its bootstrap build, tools/module/: `nasm -f bin` against the SDK include
# folder include/, the module file checks, "$FMF" in the link), then packed
# by vortline-pack-collection into a generated C++ source (and the two raw blocks, which the
# post-build check of the program compares against). Included from modules/CMakeLists.txt so
# the generated source belongs to the directory of the library that compiles it.
set(builtin_dir ${CMAKE_CURRENT_SOURCE_DIR}/builtin)
set(builtin_out ${CMAKE_CURRENT_BINARY_DIR}/builtin)
file(MAKE_DIRECTORY ${builtin_out})

add_executable(vortline-pack-collection ${builtin_dir}/pack_collection.cpp)
target_include_directories(vortline-pack-collection PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(vortline-pack-collection PRIVATE vortline_image vortline_fon vortline_diagnostics
  vortline_warnings)

file(GLOB builtin_includes CONFIGURE_DEPENDS ${builtin_dir}/include/*.inc)
# Chain order: the chipset modules, then the flash-part modules, each by their numbered names.
file(GLOB chipset_sources CONFIGURE_DEPENDS ${builtin_dir}/chipset/*.asm)
file(GLOB flash_sources CONFIGURE_DEPENDS ${builtin_dir}/flash/*.asm)
list(SORT chipset_sources)
list(SORT flash_sources)

set(module_bins "")
foreach(source ${chipset_sources} ${flash_sources})
  get_filename_component(name ${source} NAME_WE)
  set(bin ${builtin_out}/${name}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND vortline-module-bootstrap build ${source} -o ${bin}
    DEPENDS ${source} ${builtin_includes} vortline-module-bootstrap
    COMMENT "Assembling module ${name}" VERBATIM)
  list(APPEND module_bins ${bin})
endforeach()

set(VORTLINE_BUILTIN_STORE_CPP ${builtin_out}/builtin_store.cpp)
set(VORTLINE_COLLECTION_BIN ${builtin_out}/collection.bin CACHE INTERNAL "packed module collection")
set(VORTLINE_FONT_BIN ${builtin_out}/font_block.bin CACHE INTERNAL "packed font block")
# The screen font: made from the console fonts by vortline-make-font (tools/font), then packed
# into the font block.
set(VORTLINE_FONT_FON ${PROJECT_BINARY_DIR}/font/vortline.fon CACHE INTERNAL "the screen font")
add_custom_command(OUTPUT ${VORTLINE_FONT_FON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/font
  COMMAND vortline-make-font ${VORTLINE_FONT_FON} ${VORTLINE_SCREEN_FONT_SOURCES}
  DEPENDS vortline-make-font ${VORTLINE_SCREEN_FONT_SOURCES}
  COMMENT "Making the screen font from the console fonts" VERBATIM)
add_custom_target(vortline_screen_font DEPENDS ${VORTLINE_FONT_FON})
add_custom_command(
  OUTPUT ${VORTLINE_BUILTIN_STORE_CPP} ${VORTLINE_COLLECTION_BIN} ${VORTLINE_FONT_BIN}
  COMMAND vortline-pack-collection pack ${VORTLINE_BUILTIN_STORE_CPP} ${VORTLINE_COLLECTION_BIN}
          ${VORTLINE_FONT_BIN} ${VORTLINE_FONT_FON} ${module_bins}
  DEPENDS vortline-pack-collection ${module_bins} ${VORTLINE_FONT_FON}
  COMMENT "Packing the built-in module collection" VERBATIM)
add_custom_target(vortline_builtin_blocks DEPENDS ${VORTLINE_COLLECTION_BIN} ${VORTLINE_FONT_BIN})

# vortline_check_program_blocks(target): fails the build of `target` (and removes its file)
# unless the first collection and font signatures in the built program are these two blocks and
# the font block unpacks to a .FON file the font reader accepts.
function(vortline_check_program_blocks target)
  add_dependencies(${target} vortline_builtin_blocks)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND vortline-pack-collection check $<TARGET_FILE:${target}> ${VORTLINE_COLLECTION_BIN}
            ${VORTLINE_FONT_BIN}
    COMMENT "Checking the module collection and font block in ${target}" VERBATIM)
endfunction()
