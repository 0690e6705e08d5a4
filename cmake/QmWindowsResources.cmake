# The Windows programs' resources: the icon (made from the same drawings as the Linux icons), the
# version information and the manifest. qm_windows_resources(target NAME DESCRIPTION).
find_program(QM_RSVG_CONVERT rsvg-convert)
find_program(QM_ICOTOOL icotool)
if(NOT QM_RSVG_CONVERT OR NOT QM_ICOTOOL)
  message(FATAL_ERROR "rsvg-convert and icotool make the Windows icon: run scripts/install-deps.sh")
endif()

set(QM_WINDOWS_ICON ${PROJECT_BINARY_DIR}/windows/qm7310p.ico)
set(QM_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/qm7310p.manifest)
set(qm_icon_pngs)
set(qm_icon_args)
foreach(size 16 24 32 48 64 256)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/icons/qm7310p.svg)
  if(size EQUAL 16)
    set(svg ${PROJECT_SOURCE_DIR}/packaging/icons/qm7310p-16.svg)
  endif()
  set(png ${PROJECT_BINARY_DIR}/windows/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows
    COMMAND ${QM_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${svg}
    DEPENDS ${svg} VERBATIM)
  list(APPEND qm_icon_pngs ${png})
  if(size EQUAL 256)
    list(APPEND qm_icon_args --raw=${png})
  else()
    list(APPEND qm_icon_args ${png})
  endif()
endforeach()
# The 256-pixel image stays PNG inside the icon file, as Windows expects of that size.
add_custom_command(OUTPUT ${QM_WINDOWS_ICON}
  COMMAND ${QM_ICOTOOL} -c -o ${QM_WINDOWS_ICON} ${qm_icon_args}
  DEPENDS ${qm_icon_pngs} VERBATIM)
add_custom_target(qm_windows_icon DEPENDS ${QM_WINDOWS_ICON})

function(qm_windows_resources target)
  cmake_parse_arguments(A "" "NAME;DESCRIPTION" "" ${ARGN})
  set(QM_RC_NAME ${A_NAME})
  set(QM_RC_DESCRIPTION ${A_DESCRIPTION})
  set(rc ${PROJECT_BINARY_DIR}/windows/${A_NAME}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/qm7310p.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${QM_WINDOWS_ICON};${QM_WINDOWS_MANIFEST}")
  add_dependencies(${target} qm_windows_icon)
endfunction()
