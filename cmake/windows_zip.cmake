# The zip an author on Windows unpacks: vmpack.exe with the installer stub,
# the uninstaller and the sample screen saver beside it (so a build finds
# them wherever the zip was unpacked), the sample files with a build file
# for them, the manuals a toolkit user needs, the change log, the licence and
# the notices of what the programs embed.
set(VM_WIN32_BUILD "" CACHE PATH "The 32-bit Windows build (vminst.exe, UNINSTAL.exe, Aurora.scr, Slideshow.scr)")
if(NOT VM_WIN32_BUILD)
  message(STATUS "VM_WIN32_BUILD not set: no release zip")
  return()
endif()
# Packed the same way every time (member order, times, permissions), so the
# release's zip can be checked against its source.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(zip_name vmpack-${PROJECT_VERSION}-windows-x86_64)
set(zip_folder ${CMAKE_BINARY_DIR}/${zip_name})
set(zip_inputs
  ${VM_WIN32_BUILD}/vminst.exe ${VM_WIN32_BUILD}/UNINSTAL.exe ${VM_WIN32_BUILD}/Aurora.scr
  ${VM_WIN32_BUILD}/Slideshow.scr
  ${CMAKE_SOURCE_DIR}/sample/aurora.dat ${CMAKE_SOURCE_DIR}/sample/chime.wav
  ${CMAKE_SOURCE_DIR}/sample/licence.txt ${CMAKE_SOURCE_DIR}/sample/aurora.ini
  ${VM_USER_MANUALS} ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/LICENSE
  ${CMAKE_SOURCE_DIR}/THIRD-PARTY-NOTICES)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${zip_name}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_folder}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:vmpack> ${zip_inputs} ${zip_folder}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/release/deterministic_zip.py ${zip_name}.zip ${zip_folder}
  DEPENDS vmpack ${zip_inputs} ${CMAKE_SOURCE_DIR}/tools/release/deterministic_zip.py
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Packing ${zip_name}.zip")
add_custom_target(vmpack_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${zip_name}.zip)
