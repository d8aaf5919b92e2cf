#pragma once

namespace kuno {
namespace risk {

// Which server links a frame is written to. Any other value sends nothing;
// the fixed underlying type makes such values well defined.
enum SendType : int {
    SendToAll = 0,         // every link, in list order
    SendToCurrent = 1,     // the current server, failing over to the next ones
    SendToAllButCurrent = 2,
};

}  // namespace risk
}  // namespace kuno
