# The project version worked out by cmake/Version.cmake in a scratch repository: outside git, before any
# release tag, on a release tag and after it (run by ctest as `project_version`).
set(root ${WORK}/version-repo)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/cmake)
file(COPY ${SOURCE_DIR}/cmake/Version.cmake DESTINATION ${root}/cmake)

function(expect label version text commit)
  # A fresh scope per look, as a fresh configure has.
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${SOURCE_DIR}/tests/install/VersionPrint.cmake
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${version}|${text}|${commit}\n")
    message(FATAL_ERROR "${label}: got '${out}', expected '${version}|${text}|${commit}'")
  endif()
endfunction()

function(git)
  execute_process(COMMAND git -C ${root} -c user.name=t -c user.email=t@t -c commit.gpgsign=false ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
endfunction()

function(head out)
  execute_process(COMMAND git -C ${root} rev-parse --short=7 HEAD OUTPUT_VARIABLE h OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} ${h} PARENT_SCOPE)
endfunction()

# A source archive: the base version, no commit. (GIT_CEILING_DIRECTORIES keeps git from finding the
# repository the build itself lives in.)
set(ENV{GIT_CEILING_DIRECTORIES} ${WORK})
expect("outside git" 0.1.0.0 0.1.0 "")

git(init -q)
git(commit -q --allow-empty -m one)
git(commit -q --allow-empty -m two)
head(h)
expect("no release yet" 0.1.0.2 0.1.0+2.g${h} ${h})

git(tag nightly)
git(tag -a v1.4.2 -m release)
expect("on a release" 1.4.2.0 1.4.2 ${h})

git(commit -q --allow-empty -m three)
head(h)
git(tag v1.5-rc1)
expect("after a release" 1.4.2.1 1.4.2+1.g${h} ${h})
