# cmake -DUNRTF=... -DINPUT=file.rtf -DOUTPUT=file.html -P rtf_to_html.cmake
# Converts one RTF document to HTML with unrtf. The HTML is written whole or
# not at all, and a failed conversion fails the build.
execute_process(
  COMMAND ${UNRTF} --html ${INPUT}
  OUTPUT_FILE ${OUTPUT}.part
  ERROR_VARIABLE said
  RESULT_VARIABLE status)
file(STRINGS ${OUTPUT}.part body REGEX "<body>")
if(NOT status EQUAL 0 OR NOT body)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "unrtf could not convert ${INPUT} (status ${status}): ${said}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
