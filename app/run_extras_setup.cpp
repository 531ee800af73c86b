#include "app/run_extras_setup.h"

#include "drive/drive_query.h"
#include "platform/platform.h"

bool wantsRunExtras(const ProgramOptions& options) {
  return options.failFast || !options.reportPath.empty() || !options.chartPath.empty();
}

void beginRunExtras(const ProgramOptions& options, RunExtras* extras) {
  extras->failFast = options.failFast;
  RunRecord& record = extras->record;
  record.version = KORVEL_VERSION;
  record.failFast = options.failFast;
  record.startedAt = utcTimestamp();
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
