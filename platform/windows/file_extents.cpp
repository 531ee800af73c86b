// Where a data file lies on its volume: the file system's retrieval
// pointers, in clusters from the volume's start, turned into bytes. Used
// to tell device positions of damage.
#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

// The drive root is built from the name's first character, so "E:\data" asks about E:\. For
// example, 8 sectors of 512 bytes give 4096; a failed query gives 0, which the caller takes as a
// refusal.
std::uint64_t clusterBytes(const char* name) {
  char root[4] = {name[0], ':', '\\', 0};
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return 0;
  return std::uint64_t{sectorsPerCluster} * bytesPerSector;
}

}  // namespace

// extents must not be null, as it is cleared before any check; a failure leaves it empty or
// holding only the runs read so far.
bool dataFileExtents(const char* name, std::vector<FileExtent>* extents) {
  extents->clear();
  if (name == nullptr || name[0] == 0 || name[1] != ':') return false;
  const std::uint64_t cluster = clusterBytes(name);
  if (cluster == 0) return false;
  HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<unsigned char> output(64 * 1024);
  STARTING_VCN_INPUT_BUFFER input = {};
  bool more = true;
  // ERROR_MORE_DATA means the output buffer filled with runs still to come; the next call starts
  // at the cluster after the last run read, and any other failure ends the loop.
  while (more) {
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(file, FSCTL_GET_RETRIEVAL_POINTERS, &input, sizeof input, output.data(),
                                    static_cast<DWORD>(output.size()), &returned, nullptr);
    more = !ok && GetLastError() == ERROR_MORE_DATA;
    if (!ok && !more) break;
    const auto* pointers = reinterpret_cast<const RETRIEVAL_POINTERS_BUFFER*>(output.data());
    LONGLONG vcn = pointers->StartingVcn.QuadPart;
    for (DWORD i = 0; i < pointers->ExtentCount; ++i) {
      const LONGLONG next = pointers->Extents[i].NextVcn.QuadPart;
      const LONGLONG lcn = pointers->Extents[i].Lcn.QuadPart;
      if (lcn >= 0) {  // -1: a hole or data kept compressed elsewhere
        // Each entry is file offset, volume offset and length in bytes: vcn 0, next 16 and lcn
        // 1000 with 4096-byte clusters give 0, 4,096,000 and 65,536.
        extents->push_back({static_cast<std::uint64_t>(vcn) * cluster, static_cast<std::uint64_t>(lcn) * cluster,
                            static_cast<std::uint64_t>(next - vcn) * cluster});
      }
      vcn = next;
    }
    input.StartingVcn.QuadPart = vcn;
  }
  CloseHandle(file);
  // Success needs at least one run with a place on the volume.
  return !extents->empty();
}

}  // namespace platform
