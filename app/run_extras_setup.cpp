#include "app/run_extras_setup.h"

#include "drive/drive_query.h"
#include "platform/platform.h"

namespace {

// A report holds at most 65,536 ranges of about 60 bytes each besides its
// loops: anything much larger is no report of this program's.
constexpr std::size_t kMostReportBytes = 64u << 20;

}  // namespace

bool wantsRunExtras(const ProgramOptions& options) {
  return options.failFast || !options.reportPath.empty() || !options.chartPath.empty();
}

void beginRunExtras(const ProgramOptions& options, RunExtras* extras) {
  extras->failFast = options.failFast;
  RunRecord& record = extras->record;
  record.version = KORVEL_VERSION;
  record.failFast = options.failFast;
  record.startedAt = utcTimestamp();
  // Read before this run replaces it: a report an earlier run left
  // unfinished. Only a regular file; a stream is never read back.
  if (!extras->report.path.empty() && !extras->report.stream && extras->report.descriptor < 0) {
    std::string earlier;
    if (platform::readRegularFile(extras->report.path, kMostReportBytes, &earlier)) extras->earlierReport = earlier;
  }
}

void describeRunDrive(const char* driveRoot, RunExtras* extras) {
  DriveFacts& drive = extras->record.drive;
  drive.letter = driveRoot[0];
  const platform::VolumePlace place = platform::describeVolume(driveRoot);
  drive.mountPoint = place.mountPoint;
  drive.device = place.device;
  drive.fileSystem = place.fileSystem;
  platform::DeviceHandle device = openDevice(driveRoot[0]);
  if (platform::deviceIsOpen(device)) {
    const DriveIdentity identity = queryIdentity(device);
    drive.removable = identity.removable;
    drive.vendor = identity.vendor;
    drive.product = identity.product;
    drive.revision = identity.revision;
    closeDevice(device);
  }
  const DriveSpace space = querySpace(driveRoot, true);
  drive.totalBytes = space.totalBytes;
  drive.freeBytes = space.freeBytes;
}
