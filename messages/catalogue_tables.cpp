// The texts of messages 101-141 as compiled into the program, UTF-8, one
// table per language. Message 133 is not used and has no text.
#include "messages/catalogue.h"

#include <cstddef>

namespace {

constexpr unsigned kFirstMessage = 101;
constexpr unsigned kLastMessage = 141;
constexpr std::size_t kMessageCount = kLastMessage - kFirstMessage + 1;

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
};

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
};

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
};

}  // namespace

const char* messageText(Language language, unsigned n) {
  if (n < kFirstMessage || n > kLastMessage) return nullptr;
  const std::size_t index = n - kFirstMessage;
  switch (language) {
    case Language::TraditionalChinese: return kTraditional[index];
    case Language::SimplifiedChinese: return kSimplified[index];
    case Language::English: break;
  }
  return kEnglish[index];
}
