#!/usr/bin/env bash
# Ten loops, continuing after failures, over a bad block: one 4 KiB block
# of the volume, inside the space the data file takes, is kept zeroed
# underneath the file system by korvel_block_zeroer, so whatever a fill
# writes there is gone when the verify reads it. Every loop must report the
# same one damaged MiB, and the run ends with "all failed" and the NO
# picture. While it runs, the program's memory (VmRSS, VmSize) and its open
# file descriptors are sampled at the head of each loop: they must not grow
# from loop to loop. The user's files come through unchanged and the file
# system is sound afterwards.
#
#   soak.sh KORVEL CHECKER ZEROER RSS_SLACK_KIB
# RSS_SLACK_KIB: growth allowed in resident memory from loop 2 to the last
# loop. The program's own memory does not grow at all (measured with and
# without AddressSanitizer); ThreadSanitizer's runtime adds some 50 KiB of
# its own bookkeeping per loop, so its build allows more.
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
ZEROER="$(realpath "${1:?korvel_block_zeroer binary}")"
rss_slack_kib="${2:?resident memory slack in KiB}"
loops=10

vol_require_root
command -v filefrag >/dev/null || vol_skip "filefrag is not installed"
# ext2: its allocator puts a new file where the last one lay when the
# volume is otherwise unchanged, so the bad block falls on the same MiB of
# the data set in every loop (ext4 starts each new large file where the
# previous allocation ended, and the damage wanders). No journal, and no
# blocks kept back for root: the fill takes every free block, so the bad
# block lies inside the data file in every loop.
vol_setup ext4 128
umount "$VOL_MNT"
mkfs.ext2 -q -F -b 4096 -m 0 "$VOL_DEV"
VOL_FSTYPE=ext2
vol_mount
vol_assert_fresh
faults_plant_user_tree

# A first fill shows where the data file lies; the bad block goes halfway
# into it, in the middle of a MiB. Once the file is removed, each loop's
# fill takes the same free blocks again.
vol_korvel "$VOL_DIR/probe.out" "" E: n
data_file="$VOL_MNT/KRV00001.BIN"
data_mib=$(($(stat -c %s "$data_file") / MIB))
offset=$((data_mib / 2 * MIB + 300 * 1024))
read -r block_bytes block <<<"$(filefrag -v "$data_file" | awk -v offset="$offset" '
  /blocks of [0-9]+ bytes/ { for (i = 1; i < NF; i++) if ($(i + 1) == "bytes)") bs = $i }
  {
    line = $0
    gsub(/\.\./, " ", line); gsub(/:/, " ", line)
    n = split(line, f, " ")
    if (n < 6 || f[1] !~ /^[0-9]+$/ || bs == "") next
    want = int(offset / bs)
    if (want >= f[2] && want <= f[3]) { print bs, f[4] + (want - f[2]); exit }
  }')"
[ -n "${block:-}" ] || vol_fail "no extent maps byte $offset of the data file"
rm "$data_file"
faults_forget_fills
sync

vol_assert_ours
"$ZEROER" "$VOL_IMG" $((block * block_bytes)) 4096 >"$VOL_DIR/zeroer.out" 2>&1 &
zeroer_pid=$!
VOL_PIDS+=("$zeroer_pid")
for _ in $(seq 500); do
  grep -q zeroing "$VOL_DIR/zeroer.out" && break
  kill -0 "$zeroer_pid" 2>/dev/null || { cat "$VOL_DIR/zeroer.out" >&2; vol_fail "the zeroer stopped"; }
  sleep 0.01
done
grep -q zeroing "$VOL_DIR/zeroer.out" || vol_fail "the zeroer did not start"

out="$VOL_DIR/soak.out"
# AddressSanitizer holds freed memory back in a quarantine, which would show
# as growth here; without it, what is resident is what the program holds.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
faults_start_korvel "$out" $'e\ny\n'"$loops"$'\ny\n\n'
pid="$FAULTS_KORVEL_PID"
[ -n "$pid" ] || vol_fail "korvel ended at once"
samples="$VOL_DIR/samples"
fds="$VOL_DIR/fds"
: >"$samples"
: >"$fds"
seen=0
poll=0
# Memory: one sample per loop head seen (loop number, VmRSS and VmSize in
# KiB); a poll may miss a head on a fast machine, the checks below need most
# of them. Descriptors: at every poll, each open one with what it leads to,
# tagged with the loop and the poll. Some are open only for moments (a data
# file, a directory or the mount table read before a verify), so one sample
# can catch them or not, depending on the machine; what counts is the set
# open at every poll over several loops.
while kill -0 "$pid" 2>/dev/null; do
  heads="$(grep -c 'Testing in progress, loop' "$out" || true)"
  if [ "$heads" -gt "$seen" ]; then
    seen="$heads"
    rss="$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
    size="$(awk '$1 == "VmSize:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
    [ -n "$rss" ] && [ -n "$size" ] && echo "$seen $rss $size" >>"$samples"
  fi
  if [ "$heads" -gt 0 ]; then
    poll=$((poll + 1))
    # One listing per poll, so that a poll sees one moment.
    find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 -printf "$heads $poll %f %l\n" >>"$fds" 2>/dev/null || true
  fi
  sleep 0.005
done
faults_wait_korvel
kill "$zeroer_pid" 2>/dev/null
wait "$zeroer_pid" 2>/dev/null || true
VOL_PIDS=()
[ "$FAULTS_STATUS" = 0 ] || { vol_show "$out"; vol_fail "korvel exited with status $FAULTS_STATUS"; }

damaged_one=$'The content of data file(s) is NOT correct, 1 MB of data damaged !\n\n'
faults_expect_end "$out" "$damaged_one"$'All done! Total 10 loop(s), all failed, the drive has some problem!\n\n'"$PICTURE_NO"
vol_expect_not "$out" "$MSG_PASSED"
heads=()
for ((i = 1; i <= loops; i++)); do heads+=($'\n *** Testing in progress, loop '"$i of $loops"$' ***\n\n' $'\rError at  ' "$damaged_one"); done
vol_expect_in_order "$out" "${heads[@]}"
[ "$(vol_count "$out" "$damaged_one")" = "$loops" ] || vol_fail "not one damaged MiB in each of the $loops loops"
mapfile -t errors < <(tr '\r' '\n' <"$out" | grep '^Error at')
[ "${#errors[@]}" = "$loops" ] || vol_fail "${#errors[@]} error lines in $loops loops"
[ "$(printf '%s\n' "${errors[@]}" | sort -u | wc -l)" = 1 ] ||
  { printf '%s\n' "${errors[@]}" >&2; vol_fail "the loops found the damage in different places"; }

# Resources. Descriptors: those open at every poll of the last three loops
# are no more than those open at every poll of the first three, so nothing
# is left open from loop to loop. Memory from loop 2 on (loop 1 still
# touches its buffers for the first time) does not grow.
cat "$samples"
[ "$(wc -l <"$samples")" -ge $((loops / 2)) ] || vol_fail "only $(wc -l <"$samples") loop heads could be sampled"
# Prints "DESCRIPTORS POLLS": how many descriptors (number and target) other
# than data files were open at every poll of loops FIRST to LAST, and how
# many polls there were.
always_open() {
  awk -v first="$1" -v last="$2" -v data="$VOL_MNT/KRV" '
    NR == FNR { if ($2 > lastPoll) lastPoll = $2; next }
    # The last poll may have met the program on its way out.
    $2 == lastPoll { next }
    $1 >= first && $1 <= last {
      if (!($2 in polled)) { polled[$2] = 1; polls++ }
      key = $0; sub(/^[0-9]+ [0-9]+ /, "", key)
      # Whether a data file is open depends on where in its loop a poll
      # lands.
      if (index($4, data) != 1) seen[key]++
    }
    END { for (key in seen) if (seen[key] == polls) n++; print n + 0, polls + 0 }' "$fds" "$fds"
}
read -r early_fds early_polls <<<"$(always_open 1 3)"
read -r late_fds late_polls <<<"$(always_open $((loops - 2)) "$loops")"
[ "$early_polls" -ge 3 ] && [ "$late_polls" -ge 3 ] ||
  vol_fail "too few descriptor polls: $early_polls in loops 1-3, $late_polls in the last three"
[ "$late_fds" -le "$early_fds" ] ||
  vol_fail "descriptors open throughout grew from $early_fds (loops 1-3) to $late_fds (last three loops)"
read -r first_rss first_size <<<"$(awk '$1 >= 2 { print $2, $3; exit }' "$samples")"
read -r last_rss last_size <<<"$(tail -n 1 "$samples" | awk '{ print $2, $3 }')"
[ -n "$first_rss" ] || vol_fail "no sample after loop 1"
[ "$last_rss" -le $((first_rss + rss_slack_kib)) ] ||
  vol_fail "resident memory grew from $first_rss KiB to $last_rss KiB"
[ "$last_size" -le "$first_size" ] || vol_fail "the address space grew from $first_size KiB to $last_size KiB"

# The file system itself took no harm from the bad block.
faults_check_user_tree
umount "$VOL_MNT"
e2fsck -f -n "$VOL_DEV" >"$VOL_DIR/fsck.out" 2>&1 || { cat "$VOL_DIR/fsck.out" >&2; vol_fail "the file system is damaged"; }
echo "bad block $block (of $block_bytes bytes): ${errors[0]} in each of $loops loops;" \
  "$(wc -l <"$samples") loop heads sampled, RSS $first_rss -> $last_rss KiB, VmSize $first_size -> $last_size KiB," \
  "$early_fds -> $late_fds descriptors open throughout ($early_polls, $late_polls polls); $(vol_elapsed)"
