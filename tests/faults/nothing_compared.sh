#!/usr/bin/env bash
# A data set whose first file holds no whole MiB: the verify pass compares
# nothing and must not pass. It ends as a failed read does, naming the
# file, with no closing line, no verdict and no picture; the file is left
# as it was.
#
#   nothing_compared.sh KORVEL CHECKER SIZE
# SIZE: the bytes of the KRV00001.BIN planted on the fresh volume.
source "$(dirname "$0")/../volume/harness.sh"
source "$(dirname "$0")/faults_lib.sh"
size="${1:?size of the first data file}"

vol_require_root
vol_setup ext4 64
faults_plant_user_tree
head -c "$size" /dev/urandom >"$VOL_MNT/KRV00001.BIN"
before="$(faults_file_state "$VOL_MNT/KRV00001.BIN")"

out="$VOL_DIR/run.out"
vol_korvel "$out" "" E: y
header=$'             Position     Cur.Speed     Avg.Speed   Remaining  Rem.Time\n'
faults_expect_end "$out" "$MSG_DATA_PRESENT_VERIFY$header"$'\n\nCan\'t read data from file E:\\KRV00001.BIN !\n'
vol_expect_not "$out" "Verified"
vol_expect_not "$out" "$MSG_PASSED"
vol_expect_not "$out" "$PICTURE_OK"
[ "$(faults_file_state "$VOL_MNT/KRV00001.BIN")" = "$before" ] || vol_fail "the data file changed"
faults_check_user_tree
echo "a first data file of $size bytes: a failed read, no verdict; $(vol_elapsed)"
