#!/usr/bin/env bash
# The counterfeit stand-in itself, used raw through its loop device: each
# case checks that one of its behaviours is what the probe's tests take it
# for. The stand-in claims 64 MiB and keeps 24 (no power of two).
#
#   counterfeit_modes.sh KORVEL CHECKER COUNTERFEIT_DRIVE CASE
source "$(dirname "$0")/counterfeit_lib.sh"
case_name="${1:?case}"
readonly CLAIMED=64 REAL=24
readonly UNIT=4096 PER_MIB=256  # 4 KiB units per MiB

unit_file() {  # a fresh 4 KiB of random bytes
  head -c $UNIT /dev/urandom >"$1"
}
put() {  # put FILE UNIT_NUMBER: fails when the drive refuses the write
  dd if="$1" of="$VOL_DEV" bs=$UNIT seek="$2" count=1 oflag=direct conv=notrunc status=none 2>/dev/null
}
get() {  # get UNIT_NUMBER FILE
  dd if="$VOL_DEV" of="$2" bs=$UNIT skip="$1" count=1 iflag=direct status=none 2>/dev/null
}
same() { cmp -s "$1" "$2"; }
all_bytes() {  # all_bytes FILE HEX: every byte of FILE is 0xHEX
  [ -z "$(od -An -v -tx1 "$1" | tr -s ' \n' '\n' | grep -v -x -e "$2" -e '')" ]
}
# move MIB [FIRST_UNIT]: MIB of sequential 1 MiB writes inside the real size.
move() {
  dd if=/dev/zero of="$VOL_DEV" bs=1M seek="${2:-0}" count="$1" oflag=direct conv=notrunc status=none
}

beyond=$((40 * PER_MIB))  # 40 MiB: past the real size; its alias is 16 MiB
alias_of_beyond=$((16 * PER_MIB))

case "$case_name" in
  genuine)
    cf_raw_setup drop $CLAIMED $CLAIMED
    a="$VOL_DIR/a" out="$VOL_DIR/out"; unit_file "$a"
    put "$a" $((CLAIMED * PER_MIB - 1)) && get $((CLAIMED * PER_MIB - 1)) "$out" && same "$a" "$out" ||
      vol_fail "the last unit of a genuine drive did not read back"
    ;;
  drop|drop-ff|drop-stale)
    cf_raw_setup "$case_name" $CLAIMED $REAL
    a="$VOL_DIR/a" b="$VOL_DIR/b" out="$VOL_DIR/out"; unit_file "$a"
    get $beyond "$b"
    put "$a" $beyond || vol_fail "the write beyond the real size was refused"
    get $beyond "$out"
    case "$case_name" in
      drop) all_bytes "$out" 00 || vol_fail "drop: not zeros" ;;
      drop-ff) all_bytes "$out" ff || vol_fail "drop-ff: not 0xFF" ;;
      drop-stale)
        same "$out" "$b" || vol_fail "drop-stale: not what was there before"
        ! all_bytes "$out" 00 || vol_fail "drop-stale: stale bytes are zeros"
        get $((beyond + 1)) "$out"
        ! same "$out" "$b" || vol_fail "drop-stale: two units hold the same stale bytes"
        ;;
    esac
    get $alias_of_beyond "$out"
    all_bytes "$out" 00 || vol_fail "$case_name: the write landed inside the real size"
    ;;
  read-only)
    cf_raw_setup read-only $CLAIMED $REAL
    a="$VOL_DIR/a" out="$VOL_DIR/out"; unit_file "$a"
    ! put "$a" $beyond || vol_fail "the write beyond the real size was taken"
    get $beyond "$out" && all_bytes "$out" 00 || vol_fail "past the real size does not read as zeros"
    put "$a" $((REAL * PER_MIB - 1)) && get $((REAL * PER_MIB - 1)) "$out" && same "$a" "$out" ||
      vol_fail "the last unit below the real size was refused"
    put "$a" 6 && get 6 "$out" && same "$a" "$out" || vol_fail "a write below the real size failed after one past it"
    ;;
  wrap-realistic)
    cf_raw_setup wrap-realistic $CLAIMED $REAL
    a="$VOL_DIR/a" out="$VOL_DIR/out"; unit_file "$a"
    put "$a" $beyond
    get $alias_of_beyond "$out" && same "$a" "$out" || vol_fail "the unit did not show at its alias"
    # Two wraps around: 64 MiB claimed, 24 kept; 50 MiB lands on 2 MiB.
    put "$a" $((50 * PER_MIB))
    get $((2 * PER_MIB)) "$out" && same "$a" "$out" || vol_fail "the second wrap did not land on 2 MiB"
    ;;
  wrap-keep-head)
    cf_raw_setup wrap-keep-head $CLAIMED $REAL zeros $((4 * MIB))
    a="$VOL_DIR/a" out="$VOL_DIR/out"; unit_file "$a"
    put "$a" $(((REAL + 1) * PER_MIB))
    get $PER_MIB "$out" && all_bytes "$out" 00 || vol_fail "the kept head was overwritten"
    put "$a" $beyond
    get $alias_of_beyond "$out" && same "$a" "$out" || vol_fail "the unit did not show at its alias"
    ;;
  cache)
    # A cache of 8 MiB hides the drop until more than 8 MiB went through.
    cf_raw_setup drop $CLAIMED $REAL zeros --cache=8
    a="$VOL_DIR/a" out="$VOL_DIR/out"; unit_file "$a"
    put "$a" $beyond
    move 6
    get $beyond "$out" && same "$a" "$out" || vol_fail "the cache did not keep the unit"
    move 3 8
    get $beyond "$out" && all_bytes "$out" 00 || vol_fail "the unit outlived 9 MiB written through an 8 MiB cache"
    ;;
  random-cache)
    # Large writes go past the small random-access cache; only scattered
    # small writes push the unit out of it.
    cf_raw_setup drop $CLAIMED $REAL zeros --cache=4 --random-cache=1
    a="$VOL_DIR/a" b="$VOL_DIR/b" out="$VOL_DIR/out"; unit_file "$a"; unit_file "$b"
    put "$a" $beyond
    move 12
    get $beyond "$out" && same "$a" "$out" || vol_fail "12 MiB of large writes pushed the unit out"
    for i in $(seq 0 299); do put "$b" $((PER_MIB * 2 + i * 13)); done
    get $beyond "$out"
    ! same "$a" "$out" || vol_fail "300 small writes did not push the unit out of a 1 MiB cache"
    ;;
  dies)
    # After 3 writes the drive stops answering; SIGUSR2 brings it back with
    # what reached the cells, its cache lost.
    cf_raw_setup drop $CLAIMED $REAL zeros --die-after-writes=3 --cache=1
    a="$VOL_DIR/a" out="$VOL_DIR/out"; unit_file "$a"
    put "$a" 1 && put "$a" 2 && put "$a" $beyond || vol_fail "a write before the end failed"
    ! put "$a" 3 || vol_fail "the fourth write was taken"
    ! get 1 "$out" || vol_fail "a read was answered after the drive stopped"
    cf_answer_again
    get 1 "$out" && all_bytes "$out" 00 || vol_fail "a unit held only in the cache survived"
    put "$a" 4 && get 4 "$out" && same "$a" "$out" || vol_fail "the drive did not come back"
    ;;
  slow)
    # 8 MiB at 20 MB/s take at least 0.42 s whatever the machine.
    cf_raw_setup drop $CLAIMED $REAL zeros --write-mbps=20 --read-mbps=40
    start=$(date +%s%N)
    move 8
    took=$((($(date +%s%N) - start) / 1000000))
    [ "$took" -ge 400 ] || vol_fail "8 MiB written in $took ms at 20 MB/s"
    ;;
  *) vol_fail "unknown case $case_name" ;;
esac
echo "stand-in $case_name: as described; $(vol_elapsed)"
