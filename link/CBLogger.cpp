/*
 * Backs the global IBLogger with Boost.Log. Init runs its setup only once: it adds the record id,
 * time stamp and thread id attributes and two sinks, a rotating file in the log folder and the
 * console, both using one line format. Each level operation first asks IsOn against m_Level. It
 * then formats the printf arguments, converts them from GBK to UTF-8 and pushes a record with the
 * Boost severity that RecordSeverity picks, which the core filter may still drop.
 */
#include "CBLogger.h"

#include "StringFuns.h"

#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/console.hpp>
#include <boost/log/utility/setup/file.hpp>
#include <boost/make_shared.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include <atomic>
#include <exception>
#include <iostream>

namespace logging = boost::log;
namespace expr = boost::log::expressions;
namespace keywords = boost::log::keywords;
namespace sinks = boost::log::sinks;
using logging::trivial::severity_level;

namespace {

using FileSink = sinks::synchronous_sink<sinks::text_file_backend>;

// Fields in the order LineFormatter passes them: record id, time stamp, thread id, severity,
// message.
const char* const kLineFormat = "%1%: [%2%] [%3%] - [%4%] %5%";
const char* const kFileName = "log/kuno_tollen_link_api_%Y-%m-%d_%H.log";
const char* const kFolder = "log";
// A file is rotated at 10 MiB or at midnight. The collector keeps at most 50 MiB of files in the
// folder and deletes old ones while less than 1000 MiB is free.
const unsigned long long kRotationSize = 10ull * 1024 * 1024;
const unsigned long long kCollectedMax = 50ull * 1024 * 1024;
const unsigned long long kMinFreeSpace = 1000ull * 1024 * 1024;

std::atomic<bool> g_Initialised{false};
logging::sources::severity_logger_mt<severity_level> g_Source;
boost::shared_ptr<FileSink> g_FileSink;

logging::formatter LineFormatter()
{
    return expr::format(kLineFormat) % expr::attr<unsigned int>("RecordID")
           % expr::attr<boost::posix_time::ptime>("TimeStamp")
           % expr::attr<logging::attributes::current_thread_id::value_type>("ThreadID")
           % logging::trivial::severity % expr::smessage;
}

// The level operations map 1..5 onto info, debug, warning, error, fatal.
severity_level RecordSeverity(int severity)
{
    // Any other value, 0 or 6 alike, is logged as fatal.
    switch (severity) {
    case BLogInfo: return logging::trivial::info;
    case BLogDebug: return logging::trivial::debug;
    case BLogWarning: return logging::trivial::warning;
    case BLogError: return logging::trivial::error;
    default: return logging::trivial::fatal;
    }
}

} // namespace

boost::shared_ptr<IBLogger> g_PIBLogger = boost::make_shared<CBLogger>();

// The file sink does not flush by itself, so its buffered lines are written here before the sinks
// go.
CBLogger::~CBLogger()
{
    auto core = logging::core::get();
    core->flush();
    core->remove_all_sinks();
}

bool CBLogger::Init()
{
    // A second call returns true without adding the sinks again.
    if (g_Initialised.exchange(true))
        return true;
    try {
        // Sets m_Level to 3. The core filter this also sets is replaced below by the debug one, so
        // after Init it is IsOn that keeps lower levels out.
        SetLevel(3);
        const auto formatter = LineFormatter();
        auto core = logging::core::get();
        core->add_global_attribute("TimeStamp", logging::attributes::local_clock());
        core->add_global_attribute("RecordID", logging::attributes::counter<unsigned int>(0, 1));
        core->add_global_attribute("ThreadID", logging::attributes::current_thread_id());

        g_FileSink = logging::add_file_log(
            keywords::file_name = kFileName, keywords::open_mode = std::ios::out | std::ios::app,
            keywords::rotation_size = kRotationSize,
            keywords::time_based_rotation = sinks::file::rotation_at_time_point(0, 0, 0),
            keywords::target = kFolder, keywords::max_size = kCollectedMax,
            keywords::min_free_space = kMinFreeSpace, keywords::auto_flush = false);
        // Counts files that earlier runs left in the folder towards the size limits.
        g_FileSink->locked_backend()->scan_for_files();
        g_FileSink->set_formatter(formatter);

        auto console = logging::add_console_log(std::cout, keywords::auto_flush = true);
        console->set_formatter(formatter);

        core->set_filter(logging::trivial::severity >= logging::trivial::debug);
        return true;
    } catch (const std::exception& e) {
        std::cout << "\n日志系统初始化失败!失败信息:" << e.what() << "\n";
        return false;
    }
}

void CBLogger::SetLevel(int level)
{
    m_Level = level;
    logging::core::get()->set_filter(logging::trivial::severity >= static_cast<severity_level>(level));
}

bool CBLogger::IsOn(int severity) const
{
    // With level 3, severity 4 passes (3 <= 3) and severity 3 does not (3 <= 2 is false).
    return m_Level <= severity - 1;
}

void CBLogger::Write(int severity, const char* format, va_list args)
{
    // The library's texts are GBK (server messages, the error table); the
    // log is read by people on a UTF-8 system.
    const std::string message = kuno::risk::GbkToUtf8(kuno::risk::FormatV(format, args));
    logging::record record = g_Source.open_record(keywords::severity = RecordSeverity(severity));
    // open_record gives an empty record when the core filter rejects its severity, and nothing is
    // written then.
    if (record) {
        logging::record_ostream stream(record);
        stream << message;
        stream.flush();
        g_Source.push_record(boost::move(record));
    }
}

// Each generated operation checks IsOn before va_start, so a level that is off formats nothing.
#define TOLLEN_BLOG_LEVEL_OPERATION(Name, Severity) \
    void CBLogger::Name(const char* format, ...)    \
    {                                               \
        if (!IsOn(Severity))                        \
            return;                                 \
        va_list args;                               \
        va_start(args, format);                     \
        Write(Severity, format, args);              \
        va_end(args);                               \
    }

TOLLEN_BLOG_LEVEL_OPERATION(Info, BLogInfo)
TOLLEN_BLOG_LEVEL_OPERATION(Debug, BLogDebug)
TOLLEN_BLOG_LEVEL_OPERATION(Warning, BLogWarning)
TOLLEN_BLOG_LEVEL_OPERATION(Error, BLogError)
TOLLEN_BLOG_LEVEL_OPERATION(Fatal, BLogFatal)
