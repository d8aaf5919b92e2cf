#pragma once

namespace kuno {
namespace risk {

// Which server links a frame is written to.
enum SendType {
    SendToAll = 0,         // every link, in list order
    SendToCurrent = 1,     // the current server, failing over to the next ones
    SendToAllButCurrent = 2,
};

}  // namespace risk
}  // namespace kuno
