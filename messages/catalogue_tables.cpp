// The texts of messages 101 onwards as compiled into the program, UTF-8,
// one table per language. Message 133 is not used and has no text.
#include "messages/catalogue.h"

#include <cstddef>

namespace {

constexpr unsigned kFirstMessage = 101;
// The three tables carry initializers up to message 268, so they compile only while kLastMessageId
// is at least 268, because more initializers than kMessageCount slots is an error. If it were
// larger, every slot past the last initializer would be a null pointer, which messageText hands on
// and loadMessage shows as an empty text. A new message therefore goes at the end of all three
// tables, in the same slot, and kLastMessageId must then reach it.
constexpr unsigned kLastMessage = kLastMessageId;
// Counts both ends: for a last id of 268 this gives 268 - 101 + 1 = 168 slots. All three tables
// are declared with exactly this size, so one index reaches the same message in each language, and
// the range check in messageText is the only bound the lookup needs.
constexpr std::size_t kMessageCount = kLastMessage - kFirstMessage + 1;

// English texts, one slot per number from 101 on. Each text goes out as it stands or as a printf
// format, through loadMessage, which converts it into the output code set. Texts without a final
// newline, such as 177 to 184 or the reasons 161 to 166 and 209 to 221, leave the line break to
// whatever prints them. Here 188 and 189 both stop in the middle of a sentence, at "delete the",
// which 190 completes, so either one must be printed directly before 190; the Chinese texts of 188
// and 189 finish their own sentence.
const char* const kEnglish[kMessageCount] = {
    /* 101 */
    "+------------------------------------+\n"
    "| Korvel v1.7                        |\n"
    "| 2016-03-24   by Ambrin             |\n"
    "+------------------------------------+\n",
    /* 102 */ "\n Command line usage:\n %s X: [Y/N]\n\n X:    - Drive to be tested, test data will be written to the root directory.\n [Y/N] - Verify immediately after the data is written or not, default is YES.",
    /* 103 */ "Input drive letter (letter ONLY, press Enter to continue, Ctrl-C to exit): ",
    /* 104 */ "Verify immediately after test data is written? [Y/N]: ",
    /* 105 */ "How many loops to run? (fill up & verify once is a loop): ",
    /* 106 */ "\n *** Testing in progress, loop %d of %d ***\n\n",
    /* 107 */ "\nDrive [X:] detailed information\n===========================================\n",
    /* 108 */ "\nUnable to get drive information, please check your input!\n",
    /* 109 */ "Model     : ",
    /* 110 */ "Revision  : ",
    /* 111 */ "Drive Type: ",
    /* 112 */ "Fixed Drive",
    /* 113 */ "Removable Drive",
    /* 114 */ "Capacity  : ",
    /* 115 */ "Free Space: ",
    /* 116 */ "\nTest data already exist, nothing to do!\n",
    /* 117 */ "\rTest data already exist, do the verification directly!\n\n",
    /* 118 */ "\n\nFailed to create file %s !\n",
    /* 119 */ "\n\nCan't write data to file %s !\n",
    /* 120 */ "\rWriting   %8u MB %8.2f MB/s %8.2f MB/s %8u MB  %02d:%02d:%02d    ",
    /* 121 */ "\rVerifying %8u MB %8.2f MB/s %8.2f MB/s %8u MB  %02d:%02d:%02d    ",
    /* 122 */ "             Position     Cur.Speed     Avg.Speed   Remaining  Rem.Time\n",
    /* 123 */ "\rError at  %8u MB\n",
    /* 124 */ "\rWritten   %8u MB        - MB/s %8.2f MB/s        - MB  --:--:--    \n",
    /* 125 */ "\rVerified  %8u MB        - MB/s %8.2f MB/s        - MB  --:--:--    \n\n",
    /* 126 */ "\nFinished creating test file(s), you can do the verification later.\n",
    /* 127 */ "\n\nFailed to open file %s for reading !\n",
    /* 128 */ "\n\nCan't read data from file %s !\n",
    /* 129 */ "The content of data file(s) is NOT correct, %u MB of data damaged !\n\n",
    /* 130 */ "Data verification test passed with no error !\n\n",
    /* 131 */ "Can't delete test file %s !\n\n",
    /* 132 */ "\nAll operation finished, press Enter to exit...",
    nullptr,  // 133
    /* 134 */ "Local drive list (removable ones marked with \"*\")\n\n",
    /* 135 */ "Removing used test data file(s)...\n\n",
    /* 136 */ "Run next loop anyway even if test data has errors ? [Y/N]: ",
    /* 137 */ "All done! Total %u loop(s), all pass, no problem found!\n\n",
    /* 138 */ "All done! Total %u loop(s), passed %u loop(s), the drive is NOT stable!\n\n",
    /* 139 */ "All done! Total %u loop(s), all failed, the drive has some problem!\n\n",
    // The English table has always carried the Simplified Chinese sentence
    // here; users and scripts know it by that text, so it stays.
    /* 140 */ "测试执行完毕！共测试 %u 圈，在第 %u 圈出现错误，提前结束测试！\n\n",
    /* 141 */ "\rThe test data written to this drive earlier is gone: %u MB in %u file(s) lost!\n\n",
    /* 142 */ "Probing %s (%s); every byte written is kept in %s until it is put back.\n",
    /* 143 */ "\rStage %u of %u, %u units written, %llu MiB moved, %.0f s   ",
    /* 144 */ "Disk: %s, claims %llu MiB\n",
    /* 145 */ "Verdict: no sign of a counterfeit\n",
    /* 146 */
    "This assumes that the disk's caches hold no more than %llu MiB and that it keeps\n"
    "data by address as the test units showed. For certainty, fill and verify the\n"
    "whole disk: make a file system on it and run korvel on it.\n",
    /* 147 */ "Disk cache: units never turned bad, so none that could hide them was seen\n",
    /* 148 */ "Verdict: counterfeit: keeps about %llu of the claimed %llu MiB\n",
    /* 149 */ "Real size: %llu MiB (where the good space ends)\n",
    /* 150 */ "Kind: wrap (writes past the real size land on the disk's start again)\n",
    /* 151 */ "Kind: drop (writes past the real size are lost or refused)\n",
    /* 152 */ "Kind: other (what is read back past the real size is not what was written)\n",
    /* 153 */ "Disk cache: about %llu MiB (data moved before the units turned bad)\n",
    /* 154 */ "Disk cache: not measured (found by units at other addresses)\n",
    /* 155 */ "Verdict: stopped before an answer\n",
    /* 156 */ "Verdict: no answer: %s\n",
    /* 157 */ "Time: %.0f s, written %llu MiB\n",
    /* 158 */ "Time: %.0f s, written %llu MiB, every byte put back\n",
    /* 159 */ "Put back %llu places of %s from the journal of a probe that was cut short.\n",
    /* 160 */ "Nothing to put back: no journal in %s belongs to %s.\n",
    /* 161 */ "the drive is too small or its sector size is not supported",
    /* 162 */ "no room for the test units",
    /* 163 */ "the drive stopped answering",
    /* 164 */ "the journal could not be written",
    /* 165 */ "the drive's first MiB could not be read",
    /* 166 */ "the drive's answers did not agree between two rounds",
    /* 167 */ "Usage: korvel [OPTION]... [X:] [Y|N]\n",
    /* 168 */ "Usage: korvel [OPTION]... [MOUNT-POINT | DEVICE | X:] [Y|N]\n",
    /* 169 */
    "Tests whether a drive keeps what is written to it: fills its free space with\n"
    "test data files, reads every block back from the medium and reports every\n"
    "damaged megabyte, with an OK or NO verdict.\n"
    "\n",
    /* 170 */
    "  korvel E:                     drive E:: fill, then verify\n"
    "  korvel E: n                   drive E:: only fill; a later \"korvel E:\" verifies\n",
    /* 171 */
    "  korvel                        lists the drives and asks for the drive, whether\n"
    "                                to verify, how many loops and whether to go on\n"
    "                                after damage\n"
    "\n",
    /* 172 */
    "The drive is given by its letter (E:, E:\\ and E mean the same); korvel --drives\n"
    "lists the drives.\n"
    "\n",
    /* 173 */
    "  korvel /media/alice/STICK     the file system mounted there: fill, then verify\n"
    "  korvel /dev/sdb1 n            the file system on that device: only fill;\n"
    "                                a later run without n verifies\n",
    /* 174 */
    "  korvel E: [Y|N]               drive E: of the drive table (see --drives)\n"
    "  korvel                        asks for the drive, whether to verify, how many\n"
    "                                loops and whether to go on after damage\n"
    "\n",
    /* 175 */
    "A mount point must be the mount point itself, not a folder inside it, and a\n"
    "device must be mounted, at one place.\n"
    "\n",
    /* 176 */ "Options:\n",
    /* 177 */ "show this help and exit",
    /* 178 */ "show the version and exit",
    /* 179 */ "list the drive letters with folder, device, file system, size and model, and exit",
    /* 180 */ "write a JSON report of the run to FILE after every pass",
    /* 181 */ "write an SVG chart of the speeds and the damage to FILE",
    /* 182 */ "read back samples while filling; stop filling at damage",
    /* 183 */ "probe the whole disk quickly for a counterfeit; every byte is put back",
    /* 184 */ "put back what a probe of DISK that was cut short overwrote, and exit",
    /* 185 */ "  /?                    show this help and exit\n",
    /* 186 */ "  --                    ends the options\n",
    /* 187 */
    "\n"
    "Environment:\n"
    "  KORVEL_DRIVES         replaces the drive table built from the mount table:\n"
    "                        comma-separated L=DIRECTORY entries, e.g.\n"
    "                        KORVEL_DRIVES=E=/media/stick,F=/mnt/card\n",
    /* 188 */
    "\n"
    "The data goes into the root folder of the drive as KRV00001.BIN,\n"
    "KRV00002.BIN, ... (2048 MiB each, the last one the rest of the free space) and\n"
    "stays there after the run, so that a later run can verify it again; delete the\n",
    /* 189 */
    "\n"
    "The data goes into the top folder of the drive's file system as KRV00001.BIN,\n"
    "KRV00002.BIN, ... (2048 MiB each, the last one the rest of the free space) and\n"
    "stays there after the run, so that a later run can verify it again; delete the\n",
    /* 190 */ "files when you are done. No other file is written, changed or removed.\n",
    /* 191 */
    "No administrator rights are needed, except by --probe and --restore, which take\n"
    "the drive letter of a stick and use the whole disk that holds it.\n",
    /* 192 */ "--probe and --restore take a whole disk (/dev/sdb) and need root.\n",
    /* 193 */
    "\n"
    "Exit status of a run: 0 it ended (its result is in the text and the report),\n"
    "2 refused before anything was done, 3 a report or chart could not be written,\n"
    "4 standard output could not be written.\n",
    /* 194 */ "See README.txt for the whole story.\n",
    /* 195 */ "See korvel(1) for the whole story.\n",
    /* 196 */ "%s: left by a probe of %s (%s, %llu MiB), %llu places to put back\n",
    /* 197 */ "Put them back with korvel --restore DISK, the disk by any of its names.\n",
    /* 198 */ "No journal of a probe is left in %s.\n",
    /* 199 */
    "Exit status of --probe: 0 no sign of a counterfeit, 1 counterfeit, 2 refused,\n"
    "3 stopped or no answer, every byte put back, 4 a journal is left (run\n"
    "korvel --restore), 5 or 6 as 0 or 1 but the report could not be written.\n",
    /* 200 */ "Verdict: a failing disk, not a counterfeit: it does not keep data safely\n",
    /* 201 */ "Read errors: %llu, the first at %llu MiB\n",
    /* 202 */ "Write errors: %llu, the first at %llu MiB\n",
    /* 203 */ "Data lost: %llu test units read back other than written, from %llu to %llu MiB\n",
    /* 204 */ "Verdict: a write-protected disk, not a counterfeit: it refused every write\n",
    /* 205 */ "7 a failing or write-protected disk.\n",
    /* 206 */ "Not kept: %llu places from %llu to %llu MiB keep nothing written to them (they read back neither the probe's data nor the bytes put back), so nothing of the disk's was there to put back\n",
    /* 207 */ "korvel: cannot probe %s: %s\n",
    /* 208 */ "korvel: cannot restore %s: %s\n",
    /* 209 */ "there is no such disk",
    /* 210 */ "it is not a whole disk (give the disk, not a partition)",
    /* 211 */ "it is mounted",
    /* 212 */ "another program is using it",
    /* 213 */ "it holds the running system",
    /* 214 */ "this needs root (administrator on Windows)",
    /* 215 */ "it could not be opened",
    /* 216 */ "no folder for the probe's journal (set HOME or XDG_STATE_HOME)",
    /* 217 */ "the journal's folder %s is read-only",
    /* 218 */ "the journal's folder %s cannot be made",
    /* 219 */ "the journal's folder %s has %llu MiB free, and the journal needs up to %llu MiB",
    /* 220 */ "the journal %s cannot be made",
    /* 221 */ "no memory for the probe's buffer",
    /* 222 */ "korvel: %s is no probe journal that can be read; it was left as it is\n",
    /* 223 */ "korvel: %s is no probe journal that can be read\n",
    /* 224 */ "korvel: the first MiB of %s cannot be read; the journal %s stays\n",
    /* 225 */ "korvel: %llu places of %s could not be put back; the journal %s keeps them: run korvel --restore %s again once the disk answers\n",
    /* 226 */ "korvel: %llu places of %s could not be put back; the journal %s keeps them: run korvel --restore %s\n",
    /* 227 */ "korvel: the journal %s was put back but cannot be removed; remove it\n",
    /* 228 */ "korvel: %s\n",
    /* 229 */ "units past one place read back good only after reads that may have kept them in the disk's cache",
    /* 230 */ "Every unit read back good below %llu MiB; past it some read back wrong, and those that read back good may only be held by a cache that reading them kept alive\n",
    /* 231 */ "To know, run the full test on a file system of this disk: korvel DRIVE (its mount point or drive letter)\n",
    /* 232 */ "Lost at: %s MiB\n",
    /* 233 */ "fill and verify every drive named (two or more) at the same time, asking nothing",
    /* 234 */ "with --batch: N loops of fill and verify (default 1)",
    /* 235 */
    "Exit status of --batch: the worst of the drives', from worst to best: 5 the test\n"
    "of a drive ended on an error, 2 a drive was refused, 1 a drive failed (NO),\n"
    "0 every drive passed; 3 as 0 but the report or chart could not be written.\n",
    /* 236 */ "%s: started, %s\n",
    /* 237 */ "writing",
    /* 238 */ "verifying",
    /* 239 */ "%s: %s, loop %d of %d\n",
    /* 240 */ "%s: %s %u of %u MB, %.2f MB/s, %u MB damaged, %02d:%02d:%02d left\n",
    /* 241 */ "%s: %s\n",
    /* 242 */ "OK",
    /* 243 */ "NO, %u MB damaged",
    /* 244 */ "error: %s",
    /* 245 */ "refused: %s",
    /* 246 */ "Drive                Model and size                Position        Speed   Damaged  Time left  Phase\n",
    /* 247 */ "%-20s %-28s %8u MB %8.2f MB/s %6u MB  %02d:%02d:%02d  %s\n",
    /* 248 */ "\n%u passed, %u failed, %u refused, %u ended on an error\n",
    /* 249 */ "starting",
    /* 250 */ "stopped by %s",
    /* 251 */ "\n%u passed, %u failed, %u refused, %u ended on an error, %u stopped\n",
    /* 252 */ "probing, stage %u of %u",
    /* 253 */ "%s: %s, %u MB moved, %.2f MB/s\n",
    /* 254 */ "OK, no sign of a counterfeit",
    /* 255 */ "NO, counterfeit: wraps around, real size %llu of %llu MiB",
    /* 256 */ "NO, counterfeit: drops what is written past %llu of %llu MiB",
    /* 257 */ "NO, counterfeit: real size %llu of %llu MiB",
    /* 258 */ "NO, failing disk: reads or writes failed or data was lost",
    /* 259 */ "NO, the disk refuses every write",
    /* 260 */ "stopped before an answer, every byte put back",
    /* 261 */ "%llu writes not put back: korvel --restore %s",
    /* 262 */ "the same disk as %s",
    /* 263 */
    "Exit status of --probe with several disks: the worst of the disks', from worst\n"
    "to best: 4, 3, 2, 7, 1, 0; then 5 or 6 in place of 0 or 1 when the report\n"
    "could not be written.\n",
    /* 264 */ "a file in the journal folder that cannot be read is in the way",
    /* 265 */ "a journal of an earlier probe could not be put back",
    /* 266 */ "Disk cache: not measured (the disk refused the writes past the real size)\n",
    /* 267 */ "Disk cache: not measured (reading the units kept them in it)\n",
    /* 268 */
    "It reads its test units, not every sector: a sector that cannot be read or that\n"
    "loses data between them shows only in the full fill and verify.\n",
};

// Traditional Chinese texts, in the same slot order as the English table. Callers pass the same
// arguments whatever the language, so every text here and in the Simplified table must keep the
// English text's conversions in number, kind and order: 106 takes two %d, 129 one %u, and 240
// takes %s %s %u %u %.2f %u and three %02d. Message 101 draws its frame with heavy box characters,
// which withPrintableFrame swaps for light ones where the output cannot show them all but can show
// the light ones.
const char* const kTraditional[kMessageCount] = {
    /* 101 */
    "┏━━━━━━━━━━━━━━━━━┓\n"
    "┃Korvel v1.7                       ┃\n"
    "┃ 2016-03-24   by Ambrin           ┃\n"
    "┗━━━━━━━━━━━━━━━━━┛\n",
    /* 102 */ "\n命令行方式用法:\n %s X: [Y/N]\n\n 其中“X:”表示待測磁碟機號，測試數據將寫入該磁片根目錄\n     “[Y/N]”表示是否寫滿後立即進行校驗，省略代表立即校驗",
    /* 103 */ "請輸入待測磁碟機號（只要字母，不要冒號，按回車繼續，按 Ctrl-C 退出）: ",
    /* 104 */ "是否寫入測試數據後立即校驗？[Y/N]: ",
    /* 105 */ "請輸入測試圈數（寫滿、校驗一次算一圈）: ",
    /* 106 */ "\n *** 開始測試第 %d 圈，共 %d 圈 ***\n\n",
    /* 107 */ "\n磁碟機[X:]的詳細資訊\n===========================================\n",
    /* 108 */ "\n無法獲取磁碟機資訊，請檢查磁碟機號是否錯誤？\n",
    /* 109 */ "裝置名稱：",
    /* 110 */ "版 本 號：",
    /* 111 */ "裝置類型：",
    /* 112 */ "硬碟機",
    /* 113 */ "抽取式磁碟機",
    /* 114 */ "報告容量：",
    /* 115 */ "可用空間：",
    /* 116 */ "\n檢測到目標磁片已存在測試數據，將不執行任何操作！\n",
    /* 117 */ "\r檢測到目標磁片已存在測試數據，直接進入校驗環節！\n\n",
    /* 118 */ "\n\n創建檔 %s 失敗！\n",
    /* 119 */ "\n\n無法向檔 %s 寫入數據！\n",
    /* 120 */ "\r寫入中    %8u MB %8.2f MB/s %8.2f MB/s %8u MB  %02d:%02d:%02d    ",
    /* 121 */ "\r校驗中    %8u MB %8.2f MB/s %8.2f MB/s %8u MB  %02d:%02d:%02d    ",
    /* 122 */ "                 位置      當前速度      平均速度        餘量  剩餘時間\n",
    /* 123 */ "\r錯誤位於  %8u MB\n",
    /* 124 */ "\r寫入完畢  %8u MB        - MB/s %8.2f MB/s        - MB  --:--:--    \n",
    /* 125 */ "\r校驗完畢  %8u MB        - MB/s %8.2f MB/s        - MB  --:--:--    \n\n",
    /* 126 */ "\n數據檔生成完畢，您可以另選時間進行校驗。\n",
    /* 127 */ "\n\n無法打開檔 %s 進行讀取！\n",
    /* 128 */ "\n\n從檔 %s 讀取數據失敗！\n",
    /* 129 */ "數據檔內容存在錯誤，其中 %u MB 已經損壞，請注意數據安全！\n\n",
    /* 130 */ "測試數據檔內容完全正確，校驗通過！\n\n",
    /* 131 */ "無法移除測試檔 %s ！\n\n",
    /* 132 */ "\n程式執行完畢，按回車退出...",
    nullptr,  // 133
    /* 134 */ "可用磁碟機號列表（帶“*”的為抽取式磁碟機）：\n\n",
    /* 135 */ "\n正在移除用過的測試數據檔...\n\n",
    /* 136 */ "發現測試數據出錯時仍然測試下一圈？[Y/N]: ",
    /* 137 */ "測試執行完畢！共測試 %u 圈，全部通過校驗，沒有發現問題！\n\n",
    /* 138 */ "測試執行完畢！共測試 %u 圈，僅 %u 圈通過校驗，該磁碟機不可靠！\n\n",
    /* 139 */ "測試執行完畢！共測試 %u 圈，全部未通過校驗，該磁碟機存在問題！\n\n",
    /* 140 */ "測試執行完畢！共測試 %u 圈，在第 %u 圈出現錯誤，測試提前結束！\n\n",
    /* 141 */ "\r先前寫入此磁碟機的測試數據已經不見了，共 %u MB（%u 個數據檔）遺失！\n\n",
    /* 142 */ "正在探測 %s（%s）；寫入前的每個位元組都保存在 %s，直到寫回原處。\n",
    /* 143 */ "\r第 %u 階段，共 %u 階段，已寫入 %u 個測試單元，已搬移 %llu MiB，%.0f 秒   ",
    /* 144 */ "磁碟：%s，聲稱 %llu MiB\n",
    /* 145 */ "判定：沒有發現假冒（擴容）的跡象\n",
    /* 146 */
    "這假定磁碟的快取不超過 %llu MiB，並且如測試單元所示按位址保存資料。\n"
    "若要確定，請寫滿並校驗整個磁碟：在上面建立檔案系統，再對它執行 korvel。\n",
    /* 147 */ "磁碟快取：測試單元從未變壞，因此沒有看到可能掩蓋它們的快取\n",
    /* 148 */ "判定：假冒（擴容）磁碟：只能保存約 %llu MiB，聲稱 %llu MiB\n",
    /* 149 */ "實際容量：%llu MiB（可用空間在此結束）\n",
    /* 150 */ "類型：迴繞（超出實際容量的寫入落回磁碟開頭）\n",
    /* 151 */ "類型：丟棄（超出實際容量的寫入遺失或被拒絕）\n",
    /* 152 */ "類型：其他（超出實際容量處讀回的不是寫入的內容）\n",
    /* 153 */ "磁碟快取：約 %llu MiB（測試單元變壞前搬移的資料量）\n",
    /* 154 */ "磁碟快取：未測量（由出現在其他位址的測試單元發現）\n",
    /* 155 */ "判定：在得出答案前停止\n",
    /* 156 */ "判定：沒有答案：%s\n",
    /* 157 */ "用時：%.0f 秒，寫入 %llu MiB\n",
    /* 158 */ "用時：%.0f 秒，寫入 %llu MiB，每個位元組均已寫回\n",
    /* 159 */ "已寫回 %llu 處 %s 的原有資料（來自一次中斷的探測所留下的日誌）。\n",
    /* 160 */ "沒有需要寫回的內容：%s 中沒有屬於 %s 的日誌。\n",
    /* 161 */ "磁碟太小，或不支援其磁區大小",
    /* 162 */ "沒有放置測試單元的空間",
    /* 163 */ "磁碟停止回應",
    /* 164 */ "無法寫入日誌",
    /* 165 */ "無法讀取磁碟的第一個 MiB",
    /* 166 */ "磁碟在兩輪測試中的回答不一致",
    /* 167 */ "用法：korvel [選項]... [X:] [Y|N]\n",
    /* 168 */ "用法：korvel [選項]... [掛載點 | 裝置 | X:] [Y|N]\n",
    /* 169 */
    "測試磁碟機是否真能保存寫入的資料：用測試資料檔寫滿其可用空間，\n"
    "從媒體讀回每個區塊，報告每個損壞的 MB，並給出 OK 或 NO 的判定。\n"
    "\n",
    /* 170 */
    "  korvel E:                     磁碟機 E:：寫滿，然後校驗\n"
    "  korvel E: n                   磁碟機 E:：只寫滿；之後的 \"korvel E:\" 再校驗\n",
    /* 171 */
    "  korvel                        列出磁碟機，並詢問要測的磁碟機、是否校驗、\n"
    "                                測試幾圈，以及發現損壞後是否繼續\n"
    "\n",
    /* 172 */
    "磁碟機以其代號指定（E:、E:\\ 和 E 意思相同）；korvel --drives 列出磁碟機。\n"
    "\n",
    /* 173 */
    "  korvel /media/alice/STICK     掛載在該處的檔案系統：寫滿，然後校驗\n"
    "  korvel /dev/sdb1 n            該裝置上的檔案系統：只寫滿；\n"
    "                                之後不帶 n 執行時再校驗\n",
    /* 174 */
    "  korvel E: [Y|N]               磁碟機表中的磁碟機 E:（見 --drives）\n"
    "  korvel                        詢問要測的磁碟機、是否校驗、測試幾圈，\n"
    "                                以及發現損壞後是否繼續\n"
    "\n",
    /* 175 */
    "掛載點必須是掛載點本身，而不是其中的資料夾；裝置必須已掛載，且只掛載在一處。\n"
    "\n",
    /* 176 */ "選項：\n",
    /* 177 */ "顯示此說明並退出",
    /* 178 */ "顯示版本並退出",
    /* 179 */ "列出磁碟機代號及其資料夾、裝置、檔案系統、容量和型號，然後退出",
    /* 180 */ "每輪寫入或校驗後，把本次執行的 JSON 報告寫到 FILE",
    /* 181 */ "把速度和損壞情況的 SVG 圖表寫到 FILE",
    /* 182 */ "寫入時抽樣讀回；發現損壞即停止寫入",
    /* 183 */ "快速探測整個磁碟是否為假冒（擴容）盤；每個位元組都會寫回",
    /* 184 */ "寫回中斷的 DISK 探測所覆蓋的資料，然後退出",
    /* 185 */ "  /?                    顯示此說明並退出\n",
    /* 186 */ "  --                    結束選項\n",
    /* 187 */
    "\n"
    "環境變數：\n"
    "  KORVEL_DRIVES         取代由掛載表建立的磁碟機表：\n"
    "                        以逗號分隔的 L=目錄 項目，例如\n"
    "                        KORVEL_DRIVES=E=/media/stick,F=/mnt/card\n",
    /* 188 */
    "\n"
    "資料寫入磁碟機的根資料夾，檔名為 KRV00001.BIN、KRV00002.BIN、...\n"
    "（每個 2048 MiB，最後一個為剩餘的可用空間），執行後仍保留在那裡，\n"
    "以便之後再次校驗；用完後請刪除這些檔案。\n",
    /* 189 */
    "\n"
    "資料寫入檔案系統的最上層資料夾，檔名為 KRV00001.BIN、\n"
    "KRV00002.BIN、...（每個 2048 MiB，最後一個為剩餘的可用空間），\n"
    "執行後仍保留在那裡，以便之後再次校驗；用完後請刪除這些檔案。\n",
    /* 190 */ "不會寫入、更改或刪除任何其他檔案。\n",
    /* 191 */
    "不需要系統管理員權限，--probe 和 --restore 除外：它們接受隨身碟的\n"
    "磁碟機代號，並使用包含它的整個磁碟。\n",
    /* 192 */ "--probe 和 --restore 接受整個磁碟（/dev/sdb），需要 root 權限。\n",
    /* 193 */
    "\n"
    "一次執行的結束狀態：0 執行完畢（結果見輸出文字和報告），\n"
    "2 在做任何事之前被拒絕，3 無法寫入報告或圖表，\n"
    "4 無法寫入標準輸出。\n",
    /* 194 */ "完整說明見 README.txt。\n",
    /* 195 */ "完整說明見 korvel(1)。\n",
    /* 196 */ "%s：%s 的探測所留下（%s，%llu MiB），有 %llu 處待寫回\n",
    /* 197 */ "請用 korvel --restore DISK 寫回，DISK 可用該磁碟的任何名稱。\n",
    /* 198 */ "%s 中沒有探測留下的日誌。\n",
    /* 199 */
    "--probe 的結束狀態：0 沒有假冒跡象，1 假冒，2 被拒絕，\n"
    "3 已停止或沒有答案（每個位元組均已寫回），4 留有日誌（請執行\n"
    "korvel --restore），5 或 6 同 0 或 1，但無法寫入報告。\n",
    /* 200 */ "判定：故障的磁碟，並非假冒：它無法可靠地保存資料\n",
    /* 201 */ "讀取錯誤：%llu 次，第一次在 %llu MiB\n",
    /* 202 */ "寫入錯誤：%llu 次，第一次在 %llu MiB\n",
    /* 203 */ "資料遺失：%llu 個測試單元讀回的內容與寫入的不同，從 %llu 到 %llu MiB\n",
    /* 204 */ "判定：寫入保護的磁碟，並非假冒：它拒絕了每一次寫入\n",
    /* 205 */ "7 故障或寫入保護的磁碟。\n",
    /* 206 */ "未保存：%llu 處位置（%llu 至 %llu MiB）不保存寫入的任何內容（讀回的既不是探測寫入的資料，也不是寫回的位元組），因此那裡沒有屬於磁碟的資料需要寫回\n",
    /* 207 */ "korvel: 無法探測 %s：%s\n",
    /* 208 */ "korvel: 無法寫回 %s：%s\n",
    /* 209 */ "沒有這個磁碟",
    /* 210 */ "它不是整個磁碟（請指定磁碟，而不是分割區）",
    /* 211 */ "它已被掛載",
    /* 212 */ "另一個程式正在使用它",
    /* 213 */ "它存放著正在執行的系統",
    /* 214 */ "這需要 root 權限（Windows 上為系統管理員）",
    /* 215 */ "無法開啟它",
    /* 216 */ "沒有存放探測日誌的資料夾（請設定 HOME 或 XDG_STATE_HOME）",
    /* 217 */ "日誌資料夾 %s 是唯讀的",
    /* 218 */ "無法建立日誌資料夾 %s",
    /* 219 */ "日誌資料夾 %s 只有 %llu MiB 可用空間，而日誌最多需要 %llu MiB",
    /* 220 */ "無法建立日誌 %s",
    /* 221 */ "沒有足夠的記憶體作為探測的緩衝區",
    /* 222 */ "korvel: %s 不是可讀取的探測日誌；已保持原樣\n",
    /* 223 */ "korvel: %s 不是可讀取的探測日誌\n",
    /* 224 */ "korvel: 無法讀取 %s 的第一個 MiB；日誌 %s 保留\n",
    /* 225 */ "korvel: %llu 處 %s 的位置無法寫回；日誌 %s 保存著它們：待磁碟再次回應後，再執行一次 korvel --restore %s\n",
    /* 226 */ "korvel: %llu 處 %s 的位置無法寫回；日誌 %s 保存著它們：請執行 korvel --restore %s\n",
    /* 227 */ "korvel: 日誌 %s 已寫回，但無法刪除；請自行刪除它\n",
    /* 228 */ "korvel: %s\n",
    /* 229 */ "某位置之後的測試單元只在讀取之後讀回正確，而讀取可能使它們留在磁碟的快取中",
    /* 230 */ "%llu MiB 以下的每個測試單元都讀回正確；其後有些讀回錯誤，而讀回正確的可能只是被讀取保留在快取中\n",
    /* 231 */ "若要確知，請在此磁碟的檔案系統上執行完整測試：korvel 磁碟機（其掛載點或磁碟機代號）\n",
    /* 232 */ "遺失位置：%s MiB\n",
    /* 233 */ "同時填滿並驗證所列出的每個磁碟機（兩個或以上），不提出任何問題",
    /* 234 */ "與 --batch 同用：執行 N 次填滿與驗證循環（預設 1 次）",
    /* 235 */
    "--batch 的結束狀態：取各磁碟機中最差者，由差到好：5 測試因錯誤中止，\n"
    "2 被拒絕，1 未通過（NO），0 全部通過；3 同 0 但無法寫入報告或圖表。\n",
    /* 236 */ "%s：開始，%s\n",
    /* 237 */ "寫入中",
    /* 238 */ "驗證中",
    /* 239 */ "%s：%s，第 %d 次循環，共 %d 次\n",
    /* 240 */ "%s：%s %u / %u MB，%.2f MB/s，已損壞 %u MB，剩餘 %02d:%02d:%02d\n",
    /* 241 */ "%s：%s\n",
    /* 242 */ "OK",
    /* 243 */ "NO，%u MB 資料損壞",
    /* 244 */ "錯誤：%s",
    /* 245 */ "已拒絕：%s",
    /* 246 */ "磁碟機               型號與容量                    位置            速度    損壞     剩餘時間   狀態\n",
    /* 247 */ "%-20s %-28s %8u MB %8.2f MB/s %6u MB  %02d:%02d:%02d  %s\n",
    /* 248 */ "\n%u 個通過，%u 個未通過，%u 個被拒絕，%u 個因錯誤中止\n",
    /* 249 */ "準備中",
    /* 250 */ "已由 %s 中止",
    /* 251 */ "\n%u 個通過，%u 個未通過，%u 個被拒絕，%u 個因錯誤中止，%u 個被中止\n",
    /* 252 */ "探測中，第 %u 階段，共 %u 階段",
    /* 253 */ "%s：%s，已移動 %u MB，%.2f MB/s\n",
    /* 254 */ "OK，未見假冒跡象",
    /* 255 */ "NO，假冒：位址循環覆寫，實際容量 %llu / %llu MiB",
    /* 256 */ "NO，假冒：超過 %llu / %llu MiB 寫入的資料會遺失",
    /* 257 */ "NO，假冒：實際容量 %llu / %llu MiB",
    /* 258 */ "NO，故障的磁碟：讀取或寫入失敗，或資料遺失",
    /* 259 */ "NO，磁碟拒絕一切寫入",
    /* 260 */ "在得出答案前停止，每個位元組都已寫回",
    /* 261 */ "%llu 筆寫入未寫回：korvel --restore %s",
    /* 262 */ "與 %s 是同一個磁碟",
    /* 263 */
    "--probe 多個磁碟的結束狀態：取各磁碟中最差者，由差到好：4、3、2、7、1、0；\n"
    "無法寫入報告時以 5 或 6 代替 0 或 1。\n",
    /* 264 */ "日誌資料夾中有無法讀取的檔案擋住了探測",
    /* 265 */ "先前探測的日誌無法寫回",
    /* 266 */ "磁碟快取：未測量（磁碟拒絕了超出實際容量的寫入）\n",
    /* 267 */ "磁碟快取：未測量（讀取測試單元使它們留在快取中）\n",
    /* 268 */
    "它只讀取測試單元，不讀每個磁區：\n"
    "單元之間無法讀取或遺失資料的磁區，只有完整寫滿並校驗才能發現。\n",
};

// Simplified Chinese texts, again in the same slots. In all three tables, texts that begin with
// "\r" and end in spaces with no newline (120, 121, 143) return to the start of the line and
// overwrite the progress shown before, and the trailing spaces blank what a longer earlier line
// left. Texts that begin with "\r" and end in a newline (117, 123 to 125, 141) overwrite that line
// once and then move on. Message 107 must keep "[X:]" in every table, because driveLetterIndex
// searches for it and the drive letter replaces its X.
const char* const kSimplified[kMessageCount] = {
    /* 101 */
    "┏━━━━━━━━━━━━━━━━━┓\n"
    "┃Korvel v1.7                       ┃\n"
    "┃ 2016-03-24   by Ambrin           ┃\n"
    "┗━━━━━━━━━━━━━━━━━┛\n",
    /* 102 */ "\n命令行方式用法:\n %s X: [Y/N]\n\n 其中“X:”表示待测的盘符，测试数据将写入该盘根目录\n     “[Y/N]”表示是否写满后立即进行校验，省略代表立即校验",
    /* 103 */ "请输入待测盘符（只要字母，不要冒号，按回车继续，按 Ctrl-C 退出）: ",
    /* 104 */ "是否写入测试数据后立即校验？[Y/N]: ",
    /* 105 */ "请输入测试圈数（写满、校验一次算一圈）: ",
    /* 106 */ "\n *** 开始测试第 %d 圈，共 %d 圈 ***\n\n",
    /* 107 */ "\n驱动器[X:]的详细信息\n===========================================\n",
    /* 108 */ "\n无法获取驱动器信息，请检查盘符是否错误？\n",
    /* 109 */ "设备名称：",
    /* 110 */ "版 本 号：",
    /* 111 */ "设备类型：",
    /* 112 */ "本地磁盘",
    /* 113 */ "可移动磁盘",
    /* 114 */ "报告容量：",
    /* 115 */ "可用空间：",
    /* 116 */ "\n检测到目标磁盘已存在测试数据，将不执行任何操作！\n",
    /* 117 */ "\r检测到目标磁盘已存在测试数据，直接进入校验环节！\n\n",
    /* 118 */ "\n\n创建文件 %s 失败！\n",
    /* 119 */ "\n\n无法向文件 %s 写入数据！\n",
    /* 120 */ "\r正在写入  %8u MB %8.2f MB/s %8.2f MB/s %8u MB  %02d:%02d:%02d    ",
    /* 121 */ "\r正在校验  %8u MB %8.2f MB/s %8.2f MB/s %8u MB  %02d:%02d:%02d    ",
    /* 122 */ "                 位置      当前速度      平均速度        余量  剩余时间\n",
    /* 123 */ "\r错误位于  %8u MB\n",
    /* 124 */ "\r写入完毕  %8u MB        - MB/s %8.2f MB/s        - MB  --:--:--    \n",
    /* 125 */ "\r校验完毕  %8u MB        - MB/s %8.2f MB/s        - MB  --:--:--    \n\n",
    /* 126 */ "\n数据文件生成完毕，您可以另选时间进行校验。\n",
    /* 127 */ "\n\n无法打开文件 %s 进行读取！\n",
    /* 128 */ "\n\n从文件 %s 读取数据失败！\n",
    /* 129 */ "数据文件内容存在错误，其中 %u MB 已经损坏，请注意数据安全！\n\n",
    /* 130 */ "测试数据文件内容完全正确，校验通过！\n\n",
    /* 131 */ "无法删除测试文件 %s ！\n\n",
    /* 132 */ "\n程序执行完毕，按回车退出...",
    nullptr,  // 133
    /* 134 */ "可用盘符列表（带“*”的为可移动磁盘）：\n\n",
    /* 135 */ "正在删除用过的测试数据文件...\n\n",
    /* 136 */ "发现校验数据出错时仍继续测试下一圈？[Y/N]: ",
    /* 137 */ "测试执行完毕！共测试 %u 圈，全部通过校验，没有发现问题！\n\n",
    /* 138 */ "测试执行完毕！共测试 %u 圈，仅 %u 圈通过校验，该磁盘可能不稳定！\n\n",
    /* 139 */ "测试执行完毕！共测试 %u 圈，全部未通过校验，该磁盘存在问题！\n\n",
    /* 140 */ "测试执行完毕！共测试 %u 圈，在第 %u 圈出现错误，测试提前结束！\n\n",
    /* 141 */ "\r先前写入此磁盘的测试数据已经不见了，共 %u MB（%u 个数据文件）丢失！\n\n",
    /* 142 */ "正在探测 %s（%s）；写入前的每个字节都保存在 %s，直到写回原处。\n",
    /* 143 */ "\r第 %u 阶段，共 %u 阶段，已写入 %u 个测试单元，已搬移 %llu MiB，%.0f 秒   ",
    /* 144 */ "磁盘：%s，声称 %llu MiB\n",
    /* 145 */ "判定：没有发现假冒（扩容）的迹象\n",
    /* 146 */
    "这假定磁盘的缓存不超过 %llu MiB，并且如测试单元所示按地址保存数据。\n"
    "若要确定，请写满并校验整个磁盘：在上面建立文件系统，再对它运行 korvel。\n",
    /* 147 */ "磁盘缓存：测试单元从未变坏，因此没有看到可能掩盖它们的缓存\n",
    /* 148 */ "判定：假冒（扩容）磁盘：只能保存约 %llu MiB，声称 %llu MiB\n",
    /* 149 */ "实际容量：%llu MiB（可用空间在此结束）\n",
    /* 150 */ "类型：回绕（超出实际容量的写入落回磁盘开头）\n",
    /* 151 */ "类型：丢弃（超出实际容量的写入丢失或被拒绝）\n",
    /* 152 */ "类型：其他（超出实际容量处读回的不是写入的内容）\n",
    /* 153 */ "磁盘缓存：约 %llu MiB（测试单元变坏前搬移的数据量）\n",
    /* 154 */ "磁盘缓存：未测量（由出现在其他地址的测试单元发现）\n",
    /* 155 */ "判定：在得出答案前停止\n",
    /* 156 */ "判定：没有答案：%s\n",
    /* 157 */ "用时：%.0f 秒，写入 %llu MiB\n",
    /* 158 */ "用时：%.0f 秒，写入 %llu MiB，每个字节均已写回\n",
    /* 159 */ "已写回 %llu 处 %s 的原有数据（来自一次中断的探测所留下的日志）。\n",
    /* 160 */ "没有需要写回的内容：%s 中没有属于 %s 的日志。\n",
    /* 161 */ "磁盘太小，或不支持其扇区大小",
    /* 162 */ "没有放置测试单元的空间",
    /* 163 */ "磁盘停止响应",
    /* 164 */ "无法写入日志",
    /* 165 */ "无法读取磁盘的第一个 MiB",
    /* 166 */ "磁盘在两轮测试中的回答不一致",
    /* 167 */ "用法：korvel [选项]... [X:] [Y|N]\n",
    /* 168 */ "用法：korvel [选项]... [挂载点 | 设备 | X:] [Y|N]\n",
    /* 169 */
    "测试驱动器是否真能保存写入的数据：用测试数据文件写满其可用空间，\n"
    "从介质读回每个块，报告每个损坏的 MB，并给出 OK 或 NO 的判定。\n"
    "\n",
    /* 170 */
    "  korvel E:                     驱动器 E:：写满，然后校验\n"
    "  korvel E: n                   驱动器 E:：只写满；之后的 \"korvel E:\" 再校验\n",
    /* 171 */
    "  korvel                        列出驱动器，并询问要测的驱动器、是否校验、\n"
    "                                测试几圈，以及发现损坏后是否继续\n"
    "\n",
    /* 172 */
    "驱动器以其盘符指定（E:、E:\\ 和 E 意思相同）；korvel --drives 列出驱动器。\n"
    "\n",
    /* 173 */
    "  korvel /media/alice/STICK     挂载在该处的文件系统：写满，然后校验\n"
    "  korvel /dev/sdb1 n            该设备上的文件系统：只写满；\n"
    "                                之后不带 n 运行时再校验\n",
    /* 174 */
    "  korvel E: [Y|N]               驱动器表中的驱动器 E:（见 --drives）\n"
    "  korvel                        询问要测的驱动器、是否校验、测试几圈，\n"
    "                                以及发现损坏后是否继续\n"
    "\n",
    /* 175 */
    "挂载点必须是挂载点本身，而不是其中的文件夹；设备必须已挂载，且只挂载在一处。\n"
    "\n",
    /* 176 */ "选项：\n",
    /* 177 */ "显示此帮助并退出",
    /* 178 */ "显示版本并退出",
    /* 179 */ "列出盘符及其文件夹、设备、文件系统、容量和型号，然后退出",
    /* 180 */ "每遍写入或校验后，把本次运行的 JSON 报告写到 FILE",
    /* 181 */ "把速度和损坏情况的 SVG 图表写到 FILE",
    /* 182 */ "写入时抽样读回；发现损坏即停止写入",
    /* 183 */ "快速探测整个磁盘是否为假冒（扩容）盘；每个字节都会写回",
    /* 184 */ "写回中断的 DISK 探测所覆盖的数据，然后退出",
    /* 185 */ "  /?                    显示此帮助并退出\n",
    /* 186 */ "  --                    结束选项\n",
    /* 187 */
    "\n"
    "环境变量：\n"
    "  KORVEL_DRIVES         取代由挂载表建立的驱动器表：\n"
    "                        以逗号分隔的 L=目录 项，例如\n"
    "                        KORVEL_DRIVES=E=/media/stick,F=/mnt/card\n",
    /* 188 */
    "\n"
    "数据写入驱动器的根文件夹，文件名为 KRV00001.BIN、KRV00002.BIN、...\n"
    "（每个 2048 MiB，最后一个为剩余的可用空间），运行后仍保留在那里，\n"
    "以便之后再次校验；用完后请删除这些文件。\n",
    /* 189 */
    "\n"
    "数据写入文件系统的最上层文件夹，文件名为 KRV00001.BIN、\n"
    "KRV00002.BIN、...（每个 2048 MiB，最后一个为剩余的可用空间），\n"
    "运行后仍保留在那里，以便之后再次校验；用完后请删除这些文件。\n",
    /* 190 */ "不会写入、更改或删除任何其他文件。\n",
    /* 191 */
    "不需要管理员权限，--probe 和 --restore 除外：它们接受 U 盘的盘符，\n"
    "并使用包含它的整个磁盘。\n",
    /* 192 */ "--probe 和 --restore 接受整个磁盘（/dev/sdb），需要 root 权限。\n",
    /* 193 */
    "\n"
    "一次运行的退出状态：0 运行完毕（结果见输出文字和报告），\n"
    "2 在做任何事之前被拒绝，3 无法写入报告或图表，\n"
    "4 无法写入标准输出。\n",
    /* 194 */ "完整说明见 README.txt。\n",
    /* 195 */ "完整说明见 korvel(1)。\n",
    /* 196 */ "%s：%s 的探测所留下（%s，%llu MiB），有 %llu 处待写回\n",
    /* 197 */ "请用 korvel --restore DISK 写回，DISK 可用该磁盘的任何名称。\n",
    /* 198 */ "%s 中没有探测留下的日志。\n",
    /* 199 */
    "--probe 的退出状态：0 没有假冒迹象，1 假冒，2 被拒绝，\n"
    "3 已停止或没有答案（每个字节均已写回），4 留有日志（请运行\n"
    "korvel --restore），5 或 6 同 0 或 1，但无法写入报告。\n",
    /* 200 */ "判定：故障的磁盘，并非假冒：它无法可靠地保存数据\n",
    /* 201 */ "读取错误：%llu 次，第一次在 %llu MiB\n",
    /* 202 */ "写入错误：%llu 次，第一次在 %llu MiB\n",
    /* 203 */ "数据丢失：%llu 个测试单元读回的内容与写入的不同，从 %llu 到 %llu MiB\n",
    /* 204 */ "判定：写保护的磁盘，并非假冒：它拒绝了每一次写入\n",
    /* 205 */ "7 故障或写保护的磁盘。\n",
    /* 206 */ "未保存：%llu 处位置（%llu 至 %llu MiB）不保存写入的任何内容（读回的既不是探测写入的数据，也不是写回的字节），因此那里没有属于磁盘的数据需要写回\n",
    /* 207 */ "korvel: 无法探测 %s：%s\n",
    /* 208 */ "korvel: 无法写回 %s：%s\n",
    /* 209 */ "没有这个磁盘",
    /* 210 */ "它不是整个磁盘（请指定磁盘，而不是分区）",
    /* 211 */ "它已被挂载",
    /* 212 */ "另一个程序正在使用它",
    /* 213 */ "它存放着正在运行的系统",
    /* 214 */ "这需要 root 权限（Windows 上为管理员）",
    /* 215 */ "无法打开它",
    /* 216 */ "没有存放探测日志的文件夹（请设置 HOME 或 XDG_STATE_HOME）",
    /* 217 */ "日志文件夹 %s 是只读的",
    /* 218 */ "无法创建日志文件夹 %s",
    /* 219 */ "日志文件夹 %s 只有 %llu MiB 可用空间，而日志最多需要 %llu MiB",
    /* 220 */ "无法创建日志 %s",
    /* 221 */ "没有足够的内存作为探测的缓冲区",
    /* 222 */ "korvel: %s 不是可读取的探测日志；已保持原样\n",
    /* 223 */ "korvel: %s 不是可读取的探测日志\n",
    /* 224 */ "korvel: 无法读取 %s 的第一个 MiB；日志 %s 保留\n",
    /* 225 */ "korvel: %llu 处 %s 的位置无法写回；日志 %s 保存着它们：待磁盘再次响应后，再运行一次 korvel --restore %s\n",
    /* 226 */ "korvel: %llu 处 %s 的位置无法写回；日志 %s 保存着它们：请运行 korvel --restore %s\n",
    /* 227 */ "korvel: 日志 %s 已写回，但无法删除；请自行删除它\n",
    /* 228 */ "korvel: %s\n",
    /* 229 */ "某位置之后的测试单元只在读取之后读回正确，而读取可能使它们留在磁盘的缓存中",
    /* 230 */ "%llu MiB 以下的每个测试单元都读回正确；其后有些读回错误，而读回正确的可能只是被读取保留在缓存中\n",
    /* 231 */ "若要确知，请在此磁盘的文件系统上运行完整测试：korvel 驱动器（其挂载点或驱动器号）\n",
    /* 232 */ "丢失位置：%s MiB\n",
    /* 233 */ "同时填满并验证所列出的每个驱动器（两个或以上），不提出任何问题",
    /* 234 */ "与 --batch 同用：运行 N 次填满与验证循环（默认 1 次）",
    /* 235 */
    "--batch 的退出状态：取各驱动器中最差者，由差到好：5 测试因错误中止，\n"
    "2 被拒绝，1 未通过（NO），0 全部通过；3 同 0 但无法写入报告或图表。\n",
    /* 236 */ "%s：开始，%s\n",
    /* 237 */ "写入中",
    /* 238 */ "验证中",
    /* 239 */ "%s：%s，第 %d 次循环，共 %d 次\n",
    /* 240 */ "%s：%s %u / %u MB，%.2f MB/s，已损坏 %u MB，剩余 %02d:%02d:%02d\n",
    /* 241 */ "%s：%s\n",
    /* 242 */ "OK",
    /* 243 */ "NO，%u MB 数据损坏",
    /* 244 */ "错误：%s",
    /* 245 */ "已拒绝：%s",
    /* 246 */ "驱动器               型号与容量                    位置            速度    损坏     剩余时间   状态\n",
    /* 247 */ "%-20s %-28s %8u MB %8.2f MB/s %6u MB  %02d:%02d:%02d  %s\n",
    /* 248 */ "\n%u 个通过，%u 个未通过，%u 个被拒绝，%u 个因错误中止\n",
    /* 249 */ "准备中",
    /* 250 */ "已由 %s 中止",
    /* 251 */ "\n%u 个通过，%u 个未通过，%u 个被拒绝，%u 个因错误中止，%u 个被中止\n",
    /* 252 */ "探测中，第 %u 阶段，共 %u 阶段",
    /* 253 */ "%s：%s，已移动 %u MB，%.2f MB/s\n",
    /* 254 */ "OK，未见假冒迹象",
    /* 255 */ "NO，假冒：地址循环覆写，实际容量 %llu / %llu MiB",
    /* 256 */ "NO，假冒：超过 %llu / %llu MiB 写入的数据会丢失",
    /* 257 */ "NO，假冒：实际容量 %llu / %llu MiB",
    /* 258 */ "NO，故障的磁盘：读取或写入失败，或数据丢失",
    /* 259 */ "NO，磁盘拒绝一切写入",
    /* 260 */ "在得出答案前停止，每个字节都已写回",
    /* 261 */ "%llu 笔写入未写回：korvel --restore %s",
    /* 262 */ "与 %s 是同一个磁盘",
    /* 263 */
    "--probe 多个磁盘的退出状态：取各磁盘中最差者，由差到好：4、3、2、7、1、0；\n"
    "无法写入报告时以 5 或 6 代替 0 或 1。\n",
    /* 264 */ "日志文件夹中有无法读取的文件挡住了探测",
    /* 265 */ "先前探测的日志无法写回",
    /* 266 */ "磁盘缓存：未测量（磁盘拒绝了超出实际容量的写入）\n",
    /* 267 */ "磁盘缓存：未测量（读取测试单元使它们留在缓存中）\n",
    /* 268 */
    "它只读取测试单元，不读每个扇区：\n"
    "单元之间无法读取或丢失数据的扇区，只有完整写满并校验才能发现。\n",
};

}  // namespace

// Picks message n's UTF-8 text by language without copying: a range check, then one table read.
// The pointer is either a string literal or null, so it stays valid for the whole program. For
// example, n = 107 in English gives kEnglish[6], the report heading, while n = 133 gives null in
// every language, as does any number outside the tables. Callers must handle null, as loadMessage
// does by using an empty text.
const char* messageText(Language language, unsigned n) {
  // n is unsigned, so these two comparisons reject everything outside the tables, including 0 and
  // any value a negative int becomes on conversion. For a last id of 268, both n = 100 and n = 269
  // give null instead of reading past either end of the arrays.
  if (n < kFirstMessage || n > kLastMessage) return nullptr;
  // After the check this is always below kMessageCount: for a last id of 268, n = 268 gives 167,
  // the last slot.
  const std::size_t index = n - kFirstMessage;
  // There is no default branch, so any Language value the switch does not name leaves the switch
  // and reaches the English return below; a language without its own table therefore still gets
  // text. The Chinese cases return directly from inside the switch.
  switch (language) {
    // A null slot, such as the one for 133, is returned as it is. A missing Traditional text does
    // not fall back to English, so it shows empty through loadMessage.
    case Language::TraditionalChinese: return kTraditional[index];
    // Same rule for the Simplified table: its slot is returned even when it holds null.
    case Language::SimplifiedChinese: return kSimplified[index];
    // English breaks out rather than returning, so it shares the single English return with any
    // value the switch does not name.
    case Language::English: break;
  }
  // The English slot, which is also the answer for any language not named in the switch. Message
  // 140's slot here holds Chinese text, so every language that reaches this line gets that
  // sentence for 140.
  return kEnglish[index];
}
