#pragma once
// Recording stand-in of the texture-sharing library's SpoutSender: linked in place of the real
// one, it logs every call as a line of text and answers from the results the test sets.
#include <string>
#include <vector>

namespace recording {

struct Script {
    std::vector<std::string> calls;  // e.g. "new#1", "CreateSender#1 'n' 320x240 fmt 87"
    bool createResult = true;
    bool sendResult = true;
    int objects = 0;  // SpoutSender objects made so far (numbered from 1)
};

Script& script();
void reset();

}  // namespace recording
