/*
 * The log sink goes in before the setting is read and comes out last, after the HTTP jobs' exit
 * and the bind address's reset.
 */
#include "net/NetInit.h"

#include <memory>
#include <string>

#include "base/errors/LogFile.h"
#include "net/HttpJob.h"
#include "net/OwnAddress.h"
#include "platform/net/Socket.h"

void NetInit() {
    platform::SetSocketLogSink([](const std::string& strLine) {
        if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->Write(strLine.c_str());
    });
    ReadOwnAddressSetting();
}

void NetExit() {
    HttpJobsExit();
    ResetBindAddress();
    platform::SetSocketLogSink({});
}
