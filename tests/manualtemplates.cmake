# Fails when a report template of print/ is not listed in the manual's chapter on
# reports (Help/tisk.html), where a user looks for the file to change a report.
# cmake -DPRINT=<print> -DMANUAL=<Help/tisk.html> -P manualtemplates.cmake

file(READ "${MANUAL}" manual)
file(GLOB templates RELATIVE "${PRINT}" "${PRINT}/*.html")
if(NOT templates)
  message(FATAL_ERROR "no templates in ${PRINT}")
endif()
set(missing "")
foreach(t IN LISTS templates)
  string(FIND "${manual}" "<code>${t}</code>" at)
  if(at LESS 0)
    string(APPEND missing " ${t}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${MANUAL} does not list the templates:${missing}")
endif()
