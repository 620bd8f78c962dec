# cmake -DTOOL=<korven_model_names> -DIN=<template> -DOUT=<script> -P Completion.cmake: the bash
# completion of korven-cli with the catalogue's model names put in.
execute_process(COMMAND ${TOOL} OUTPUT_VARIABLE KORVEN_MODEL_NAMES RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR KORVEN_MODEL_NAMES STREQUAL "")
  message(FATAL_ERROR "${TOOL}: ${rc}")
endif()
string(STRIP "${KORVEN_MODEL_NAMES}" KORVEN_MODEL_NAMES)
configure_file(${IN} ${OUT} @ONLY)
