# Test and demo cartridges are 68000 (and Z80) assembly of our own, assembled at build
# time with Debian's cross binutils. mkcart then writes the header fields and checksum.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
find_program(Z80_AS z80-unknown-coff-as REQUIRED)
find_program(Z80_LD z80-unknown-coff-ld REQUIRED)
find_program(Z80_OBJCOPY z80-unknown-coff-objcopy REQUIRED)

set(ROVA_CART_DIR ${CMAKE_BINARY_DIR}/carts)
file(MAKE_DIRECTORY ${ROVA_CART_DIR})

# rova_z80_blob(NAME name SOURCE file.s): assembles a Z80 program at address 0 into
# ${ROVA_CART_DIR}/name.z80, for a 68000 source to pull in with .incbin.
function(rova_z80_blob)
  cmake_parse_arguments(Z "" "NAME;SOURCE" "" ${ARGN})
  set(obj ${ROVA_CART_DIR}/${Z_NAME}.z80.o)
  set(elf ${ROVA_CART_DIR}/${Z_NAME}.z80.out)
  set(out ${ROVA_CART_DIR}/${Z_NAME}.z80)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Z80_AS} -z80 -o ${obj} ${Z_SOURCE}
    COMMAND ${Z80_LD} -Ttext=0 -e 0 -o ${elf} ${obj}
    COMMAND ${Z80_OBJCOPY} -O binary ${elf} ${out}
    DEPENDS ${Z_SOURCE}
    COMMENT "Assembling Z80 program ${Z_NAME}")
  add_custom_target(z80_${Z_NAME} DEPENDS ${out})
endfunction()

# rova_cartridge(NAME name SOURCE file.s [HEADER mkcart options...] [DEPENDS files...])
# assembles a 68000 cartridge into ${ROVA_CART_DIR}/name.bin; the target cart_<name>
# builds it and the global target rova_carts builds them all.
if(NOT TARGET rova_carts)
  add_custom_target(rova_carts ALL)
endif()
function(rova_cartridge)
  cmake_parse_arguments(C "" "NAME;SOURCE" "HEADER;DEPENDS" ${ARGN})
  set(obj ${ROVA_CART_DIR}/${C_NAME}.o)
  set(elf ${ROVA_CART_DIR}/${C_NAME}.elf)
  set(raw ${ROVA_CART_DIR}/${C_NAME}.raw)
  set(out ${ROVA_CART_DIR}/${C_NAME}.bin)
  get_filename_component(src_dir ${C_SOURCE} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${M68K_AS} -m68000 -I ${src_dir} -I ${ROVA_CART_DIR} -I ${CMAKE_SOURCE_DIR}/tests/carts
            -o ${obj} ${C_SOURCE}
    COMMAND ${M68K_LD} -Ttext=0 -e 0 -o ${elf} ${obj}
    COMMAND ${M68K_OBJCOPY} -O binary ${elf} ${raw}
    COMMAND mkcart ${raw} ${out} ${C_HEADER}
    DEPENDS ${C_SOURCE} ${C_DEPENDS} mkcart
    COMMENT "Assembling cartridge ${C_NAME}")
  add_custom_target(cart_${C_NAME} DEPENDS ${out})
  add_dependencies(rova_carts cart_${C_NAME})
endfunction()
