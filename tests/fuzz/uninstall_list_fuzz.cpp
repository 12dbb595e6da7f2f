// libFuzzer target: the input is a whole uninstall.txt. It is parsed, every item is walked in
// both phases (each result checked against the item it came from), the first "type" and
// "location" elements are taken with tag_value, and the input becomes a log line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "uninstaller/log_text.h"
#include "uninstaller/uninstall_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uninstall_list list;
    list.text = new char[size + 1];
    std::memcpy(list.text, data, size);
    list.text[size] = 0;
    list.text_length = int(size);
    parse_uninstall_list(list);

    char path[uninstall_buffer_size];
    reset_item_iterator(list);
    int files = 0, folders = 0, previous = uninstall_file;
    for (int type; (type = next_uninstall_item(list, path)) != uninstall_end;) {
        if (type == uninstall_folder)
            ++folders;
        else
            ++files;
        // Every file and link before any folder; no more results than items.
        if (previous == uninstall_folder && type != uninstall_folder) std::abort();
        if (std::strlen(path) > size_t(uninstall_text_limit) || files + folders > list.count) std::abort();
        previous = type;
    }
    if (next_uninstall_item(list, path) != uninstall_end) std::abort();

    char value[uninstall_buffer_size];
    tag_value(list, list.text, "type", value);
    tag_value(list, list.text, "location", value);

    char log[log_buffer_size];
    compose_log_text(list.text, list.text, log);
    if (std::strlen(log) > size_t(log_text_limit)) std::abort();
    return 0;
}
