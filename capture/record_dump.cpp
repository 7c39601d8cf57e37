#include "capture/record_dump.h"

#include "platform/host.h"

void RecordDump::AddFrame(const CapturedFrame& /*frame*/) {
  MachineRecordDisplay(&record_);
  file_.Write(&record_, kDisplayRecordBytes);  // a failure is reported and ends the run
}

bool RecordDump::Finish(const RunEnd& /*end*/) { return file_.Commit(); }
