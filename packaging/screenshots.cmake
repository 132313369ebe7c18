# cmake -DRUNNER=... -DSCRIPTS=a.txt;b.txt -DWORK=DIR -DOUT=DIR -P screenshots.cmake
# Runs each scenario script in a fresh working folder and keeps the pictures
# it takes in OUT. The runner is headless with a virtual clock, so the same
# build gives the same pictures.
file(MAKE_DIRECTORY ${OUT})
foreach(script IN LISTS SCRIPTS)
  get_filename_component(name ${script} NAME_WE)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/data)
  execute_process(COMMAND ${RUNNER} ${script} --dir ${dir} --max-frames 2000
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "screenshot ${name}: the runner ended with ${rc}: ${err}")
  endif()
  file(GLOB pictures ${dir}/*.png)
  if(NOT pictures)
    message(FATAL_ERROR "screenshot ${name}: no picture taken")
  endif()
  file(COPY ${pictures} DESTINATION ${OUT})
endforeach()
