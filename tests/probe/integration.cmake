# The probe against the counterfeit stand-in, used raw through a loop
# device, and its refusals on loop devices: each test makes and removes its
# own. Root, /dev/fuse and libfuse3 needed (skipped with code 77 without).
# Linux only: loop devices and the stand-in have no Windows counterpart.
if(WIN32)
  return()
endif()
if(TARGET korvel_counterfeit_drive)
  set(KORVEL_PROBE_STAND_IN $<TARGET_FILE:korvel_counterfeit_drive>)
else()
  set(KORVEL_PROBE_STAND_IN missing)
endif()

# korvel_probe_test(NAME SCRIPT ARGS...)
function(korvel_probe_test name script)
  add_test(NAME probe_${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/${script}
                   $<TARGET_FILE:korvel> $<TARGET_FILE:korvel_stream_check> ${KORVEL_PROBE_STAND_IN} ${ARGN})
  set_tests_properties(probe_${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS "volume;probe")
endfunction()

# The table: stand-in mode, claimed MiB, real MiB, verdict, kind, the
# stand-in's options.
korvel_probe_test(genuine probe_verdict.sh drop 2048 2048 genuine -)
korvel_probe_test(genuine_cache_256 probe_verdict.sh drop 2048 2048 genuine - --cache=256)
korvel_probe_test(genuine_random_cache probe_verdict.sh drop 2048 2048 genuine - --cache=64 --random-cache=4)
korvel_probe_test(drop_zeros probe_verdict.sh drop 4096 1000 counterfeit drop)
korvel_probe_test(drop_ff probe_verdict.sh drop-ff 4096 1000 counterfeit drop)
korvel_probe_test(drop_stale probe_verdict.sh drop-stale 4096 1000 counterfeit drop)
korvel_probe_test(wrap_power_of_two probe_verdict.sh wrap-realistic 4096 1024 counterfeit wrap)
korvel_probe_test(wrap_other_size probe_verdict.sh wrap-realistic 4096 1500 counterfeit wrap)
korvel_probe_test(wrap_cache_64 probe_verdict.sh wrap-realistic 4096 1500 counterfeit wrap --cache=64)
korvel_probe_test(drop_cache_256 probe_verdict.sh drop 4096 1000 counterfeit drop --cache=256)
korvel_probe_test(stale_cache_64_large probe_verdict.sh drop-stale 8192 2000 counterfeit drop --cache=64)
korvel_probe_test(wrap_random_cache probe_verdict.sh wrap-realistic 4096 1500 counterfeit wrap --cache=64 --random-cache=4)
korvel_probe_test(read_only_past_real probe_verdict.sh read-only 4096 1000 counterfeit drop)
# Caches that keep blocks by address (direct-mapped) in front of a drop.
korvel_probe_test(drop_direct_cache_200 probe_verdict.sh drop 4096 1000 counterfeit drop --cache=200 --cache-ways=1)
korvel_probe_test(stale_direct_cache_256 probe_verdict.sh drop-stale 4096 1000 counterfeit drop --cache=256 --cache-ways=1)
# Two minutes each on the stand-in: the plain build runs them, the sanitizer
# builds see the same probe code in the in-memory table.
set_tests_properties(probe_drop_direct_cache_200 probe_stale_direct_cache_256
  PROPERTIES LABELS "volume;probe;slow")
# The answer whose report cannot be written has an exit status of its own.
korvel_probe_test(genuine_unreported probe_verdict.sh drop 2048 2048 genuine-unreported -)
korvel_probe_test(counterfeit_unreported probe_verdict.sh drop 4096 1000 counterfeit-unreported drop)
korvel_probe_test(slow_wrap probe_verdict.sh wrap-realistic 4096 1500 counterfeit wrap --cache=64 --write-mbps=20 --read-mbps=40)

korvel_probe_test(refusals probe_refusals.sh)
korvel_probe_test(journal_folder probe_journal_folder.sh)
foreach(signal INT TERM HUP)
  korvel_probe_test(stopped_${signal} probe_interrupted.sh ${signal})
endforeach()
korvel_probe_test(killed_then_restore probe_interrupted.sh KILL restore)
korvel_probe_test(killed_then_probe probe_interrupted.sh KILL probe)
korvel_probe_test(killed_then_renamed probe_interrupted.sh KILL renamed)
korvel_probe_test(vanishes_early probe_vanishes.sh after-writes 40)
korvel_probe_test(vanishes_while_moving probe_vanishes.sh after-writes 600)
korvel_probe_test(disconnected probe_vanishes.sh disconnect)
