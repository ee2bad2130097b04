# One fuzz target's test: RUNS inputs from its seeds (CORPUS, only read) with a fixed seed, so a
# run is the same each time; what it adds and any crash input go to WORK, made empty first.
# Run as: cmake -DTARGET=... -DCORPUS=... -DWORK=... -DRUNS=N -P run_target.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
    COMMAND ${TARGET} -runs=${RUNS} -seed=1 -timeout=60 -artifact_prefix=${WORK}/ ${WORK}/corpus ${CORPUS}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(GLOB found ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
    message(FATAL_ERROR "${TARGET} failed (${status}); its input: ${found}")
endif()
