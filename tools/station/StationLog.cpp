/*
 * Writes report lines under one lock to the stored or refused callback, and keeps two atomic
 * counts that are read without it.
 */
#include "tools/station/StationLog.h"

#include <iostream>

namespace station {

StationLog::StationLog(Reports reports)
    : reports_(std::move(reports))
{
    if (!reports_.stored)
        reports_.stored = [](const std::string& line) { std::cout << line << std::endl; };
    if (!reports_.refused)
        reports_.refused = [](const std::string& line) { std::cerr << line << std::endl; };
}

void StationLog::Stored(const std::string& line)
{
    {
        std::lock_guard lock(mutex_);
        reports_.stored(line);
    }
    ++stored_;
}

void StationLog::Refused(const std::string& line)
{
    std::lock_guard lock(mutex_);
    reports_.refused(line);
}

void StationLog::Dropped(const std::string& line)
{
    // Refused locks the mutex itself, and std::mutex is not recursive, so no lock is held here.
    Refused(line);
    ++refused_;
}

}
