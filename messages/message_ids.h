// Names for the catalogue's message numbers, so that a call site says which
// text it prints. The numbers are the catalogue's own and never change.
#pragma once

enum MessageId : unsigned {
  kMsgBanner = 101,
  kMsgUsage = 102,
  kMsgAskDriveLetter = 103,
  kMsgAskVerify = 104,
  kMsgAskLoopCount = 105,
  kMsgLoopHead = 106,
  kMsgReportHead = 107,
  kMsgDriveUnavailable = 108,
  kMsgLabelModel = 109,
  kMsgLabelRevision = 110,
  kMsgLabelDriveType = 111,
  kMsgFixedDrive = 112,
  kMsgRemovableDrive = 113,
  kMsgLabelCapacity = 114,
  kMsgLabelFreeSpace = 115,
  kMsgDataExistsNoVerify = 116,
  kMsgDataExistsVerify = 117,
  kMsgCannotCreateFile = 118,
  kMsgWriteFailed = 119,
  kMsgFillProgress = 120,
  kMsgVerifyProgress = 121,
  kMsgColumnHeader = 122,
  kMsgBlockDamaged = 123,
  kMsgFillClosing = 124,
  kMsgVerifyClosing = 125,
  kMsgFillOnlyDone = 126,
  kMsgCannotOpenFile = 127,
  kMsgReadFailed = 128,
  kMsgLoopDamaged = 129,
  kMsgLoopPassed = 130,
  kMsgCannotRemoveFile = 131,
  kMsgPressEnter = 132,
  kMsgDriveListHead = 134,
  kMsgRemovingData = 135,
  kMsgAskContinue = 136,
  kMsgAllPassed = 137,
  kMsgSomePassed = 138,
  kMsgNonePassed = 139,
  kMsgStoppedEarly = 140,
  kMsgDataSetLost = 141,
  // The quick probe of a whole disk and putting its writes back.
  kMsgProbeStart = 142,
  kMsgProbeProgress = 143,
  kMsgProbeDisk = 144,
  kMsgProbeNoSign = 145,
  kMsgProbeAssumptions = 146,
  kMsgProbeCacheNotSeen = 147,
  kMsgProbeCounterfeit = 148,
  kMsgProbeRealSize = 149,
  kMsgProbeKindWrap = 150,
  kMsgProbeKindDrop = 151,
  kMsgProbeKindOther = 152,
  kMsgProbeCacheSize = 153,
  kMsgProbeCacheNotMeasured = 154,
  kMsgProbeStopped = 155,
  kMsgProbeNoAnswer = 156,
  kMsgProbeTime = 157,
  kMsgProbeTimeAllBack = 158,
  kMsgRestoreDone = 159,
  kMsgRestoreNothing = 160,
  // Why a probe gave no answer, inserted into kMsgProbeNoAnswer.
  kMsgProbeTooSmall = 161,
  kMsgProbeNoRoom = 162,
  kMsgProbeDiskGone = 163,
  kMsgProbeJournalFailed = 164,
  kMsgProbeFirstMiBUnreadable = 165,
  kMsgProbeRoundsDisagree = 166,
  // --help, piece by piece; the option lines are the left column and one
  // of the kMsgHelpOption texts.
  kMsgHelpUsageLetters = 167,
  kMsgHelpUsageMounts = 168,
  kMsgHelpPurpose = 169,
  kMsgHelpFormsLetters = 170,
  kMsgHelpAskLetters = 171,
  kMsgHelpLetterNames = 172,
  kMsgHelpFormsMounts = 173,
  kMsgHelpAskMounts = 174,
  kMsgHelpMountNames = 175,
  kMsgHelpOptionsHead = 176,
  kMsgHelpOptionHelp = 177,
  kMsgHelpOptionVersion = 178,
  kMsgHelpOptionDrives = 179,
  kMsgHelpOptionReport = 180,
  kMsgHelpOptionChart = 181,
  kMsgHelpOptionFailFast = 182,
  kMsgHelpOptionProbe = 183,
  kMsgHelpOptionRestore = 184,
  kMsgHelpSlashQuestion = 185,
  kMsgHelpEndOfOptions = 186,
  kMsgHelpEnvironment = 187,
  kMsgHelpDataLetters = 188,
  kMsgHelpDataMounts = 189,
  kMsgHelpNothingElse = 190,
  kMsgHelpRightsLetters = 191,
  kMsgHelpRightsMounts = 192,
  kMsgHelpExitStatus = 193,
  kMsgHelpSeeLetters = 194,
  kMsgHelpSeeMounts = 195,
  // korvel --restore without a disk: the journals left.
  kMsgJournalLeft = 196,
  kMsgJournalHowToRestore = 197,
  kMsgNoJournalLeft = 198,
  kMsgHelpProbeExitStatus = 199,
  // The probe's answer for a disk that fails rather than lies.
  kMsgProbeFailing = 200,
  kMsgProbeReadErrors = 201,
  kMsgProbeWriteErrors = 202,
  kMsgProbeDataLost = 203,
  kMsgProbeWriteProtected = 204,
  kMsgHelpProbeFailingStatus = 205,  // follows kMsgHelpProbeExitStatus
  // Places that keep nothing written to them, told apart from a restore
  // that failed.
  kMsgProbePlacesNotKept = 206,
  // The probe's and the restore's lines on standard error: refusals, with
  // the reasons inserted into them, and journals left behind.
  kMsgProbeCannotProbe = 207,
  kMsgProbeCannotRestore = 208,
  kMsgDiskNotFound = 209,
  kMsgDiskNotWhole = 210,
  kMsgDiskMounted = 211,
  kMsgDiskInUse = 212,
  kMsgDiskHoldsSystem = 213,
  kMsgDiskNeedsRoot = 214,
  kMsgDiskNotOpened = 215,
  kMsgJournalNoFolder = 216,
  kMsgJournalFolderReadOnly = 217,
  kMsgJournalFolderNotMade = 218,
  kMsgJournalFolderFull = 219,
  kMsgJournalNotMade = 220,
  kMsgProbeNoBufferMemory = 221,
  kMsgJournalUnreadableLeft = 222,
  kMsgJournalUnreadable = 223,
  kMsgJournalFirstMiBUnreadable = 224,
  kMsgJournalNotRestored = 225,
  kMsgProbeNotRestored = 226,
  kMsgJournalNotRemoved = 227,
  kMsgProbeNotice = 228,
  // No answer behind a cache that reads keep alive, and what to do next.
  kMsgProbeKeptByReads = 229,  // inserted into kMsgProbeNoAnswer
  kMsgProbeGoodBelow = 230,
  kMsgProbeRunFullTest = 231,
  kMsgProbeLostPlaces = 232,  // the spans of lost units, after kMsgProbeDataLost
  // Many drives at once (--batch): the help, the log lines, the table and
  // the summary.
  kMsgHelpOptionBatch = 233,
  kMsgHelpOptionLoops = 234,
  kMsgHelpBatchExitStatus = 235,
  kMsgStationStarted = 236,
  kMsgStationWriting = 237,    // a phase, inserted into the lines below
  kMsgStationVerifying = 238,
  kMsgStationPhase = 239,
  kMsgStationProgress = 240,
  kMsgStationEnded = 241,
  kMsgStationVerdictOk = 242,  // a verdict, inserted into kMsgStationEnded and kMsgStationRow
  kMsgStationVerdictNo = 243,
  kMsgStationVerdictError = 244,
  kMsgStationVerdictRefused = 245,
  kMsgStationHeader = 246,
  kMsgStationRow = 247,
  kMsgStationSummary = 248,
  kMsgStationStarting = 249,
  kMsgStationVerdictStopped = 250,  // a drive stopped by a signal (its name)
  kMsgStationSummaryStopped = 251,  // kMsgStationSummary with the drives stopped
  // Many disks probed at once (--probe DISK DISK ...): a row's stage, its
  // log line, the answers and reasons a row ends with, and the help.
  kMsgStationProbing = 252,  // a phase, as kMsgStationWriting
  kMsgStationProbeStage = 253,
  kMsgStationProbeGenuine = 254,  // an answer, inserted as a verdict
  kMsgStationProbeWrap = 255,
  kMsgStationProbeDrop = 256,
  kMsgStationProbeOther = 257,
  kMsgStationProbeFailing = 258,
  kMsgStationProbeWriteProtected = 259,
  kMsgStationProbeStopped = 260,      // a reason, inserted into kMsgStationVerdictError
  kMsgStationProbeNotRestored = 261,  // ... as well
  kMsgStationProbeSameDisk = 262,     // ... and into kMsgStationVerdictRefused
  kMsgHelpProbeManyExitStatus = 263,
  // Why a probe did not begin: what an earlier probe left in the way.
  kMsgProbeJournalInTheWay = 264,
  kMsgProbeEarlierNotRestored = 265,
  // Why the probe gives no cache size for a drop, beside kMsgProbeCacheNotMeasured.
  kMsgProbeCacheNotMeasuredRefused = 266,
  kMsgProbeCacheNotMeasuredKeptByReads = 267,
  // After kMsgProbeAssumptions: what the units, far apart, cannot see.
  kMsgProbeSectorsBetweenUnits = 268,
};

// The highest number the catalogue holds.
constexpr unsigned kLastMessageId = 268;
