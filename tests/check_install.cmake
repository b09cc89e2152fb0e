# `make install` into a scratch prefix puts every program, every manual page
# of man/ and the package's copyright file and changelog where they belong,
# each manual page and the changelog compressed.
# -DBUILD_DIR=, -DSOURCE_DIR=, -DWORK_DIR= come from the test.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the install failed (${status}): ${errors}")
endif()
set(expected bin/korvelan bin/korvelan-batch share/doc/korvelan/copyright
             share/doc/korvelan/changelog.gz)
if(EXISTS "${BUILD_DIR}/korvelan-print")
  list(APPEND expected bin/korvelan-print)
endif()
# The classroom server with its page, its systemd unit and the proxy example.
if(EXISTS "${BUILD_DIR}/korvelan-serve")
  list(APPEND expected bin/korvelan-serve share/korvelan/web/index.html
       share/korvelan/web/korvelan.js share/korvelan/web/korvelan.css
       share/korvelan/web/wire.js share/korvelan/web/screen.js share/korvelan/web/keys.js share/korvelan/web/files.js
       share/korvelan/web/design.html share/korvelan/web/design.js
       share/korvelan/web/design_chart.js share/korvelan/web/design.css
       lib/systemd/system/korvelan-serve.service
       share/doc/korvelan/examples/nginx-korvelan.conf)
endif()
file(GLOB pages RELATIVE "${SOURCE_DIR}/man" "${SOURCE_DIR}/man/*.1")
foreach(page ${pages})
  list(APPEND expected share/man/man1/${page}.gz)
endforeach()
set(missing "")
foreach(file ${expected})
  if(NOT EXISTS "${WORK_DIR}/${file}")
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
# Compressed files start with the gzip magic number.
foreach(file ${expected})
  if(file MATCHES "\\.gz$")
    file(READ "${WORK_DIR}/${file}" magic LIMIT 2 HEX)
    if(NOT magic STREQUAL "1f8b")
      message(FATAL_ERROR "${file} is not gzip-compressed")
    endif()
  endif()
endforeach()
