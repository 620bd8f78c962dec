# cmake -DIN=<file> -DOUT=<file.gz> -P Gzip.cmake: gzip -9n, so that the same input gives the same bytes.
execute_process(COMMAND gzip -9nc INPUT_FILE ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN}: ${rc}")
endif()
