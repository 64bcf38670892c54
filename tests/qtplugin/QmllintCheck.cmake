# Run by CTest: the qmllint command of doc/qml.md ("Checking QML with qmllint"), run as
# the page gives it with sh, on the page's example saved as example.qml, with
# QML2_IMPORT_PATH naming the build tree's QML directory: it must print what the page
# shows and end with 255. The page's other statement holds too: without -I qmllint
# does not find the module, whatever QML2_IMPORT_PATH says.
# Inputs: DOC (doc/qml.md), QML_DIR (the build tree's QML import directory), WORK_DIR.
cmake_minimum_required(VERSION 3.18)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/FencedBlock.cmake)

set(heading "## Checking QML with qmllint")
file(READ ${DOC} page)
fenced_block("${page}" "## A complete example" "qml" example doc/qml.md)
fenced_block("${page}" "${heading}" "sh" command doc/qml.md)
fenced_block("${page}" "${heading}" "text" expected doc/qml.md)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/example.qml "${example}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env QML2_IMPORT_PATH=${QML_DIR} sh -c "${command}"
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 255 OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
  message(FATAL_ERROR "the page's qmllint command ended with ${rc} and printed\n${out}"
                      "on standard output and\n${err}on standard error, not\n${expected}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env QML2_IMPORT_PATH=${QML_DIR}
                        qmllint -U example.qml
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT err MATCHES "(^|\n)warning: Keldra was not found\\. Did you add all import paths\\?\n")
  message(FATAL_ERROR "qmllint -U without -I found the module (${rc}):\n${out}${err}")
endif()
