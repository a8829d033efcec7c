# Driven by the bump_peers_tables test: PYTHON, SCRIPT, REPORT, EXPECTED. The tables that
# run_peers.py prints from a small made-up report must be exactly the expected ones: which
# peer is fastest (the reference rows never are; in (d) only a peer bound as ours is counts:
# arena_resource is set against the pmr rows even where a bound peer is faster), each spread
# as [fastest, slowest], and each target met or missed.
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" --from "${REPORT}" RESULT_VARIABLE status OUTPUT_VARIABLE tables
  ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "run_peers.py --from failed (${status})\n${errors}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT tables STREQUAL expected)
  message(FATAL_ERROR "run_peers.py printed other tables than ${EXPECTED}:\n${tables}")
endif()
