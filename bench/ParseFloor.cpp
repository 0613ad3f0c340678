// The least a process does to read the card database: parse the two files with pugixml and
// read "id" and "name" of every record. The floor of a whole "-print" run.
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: lorewick-parse-floor DATA_FOLDER/\n", stderr);
        return 2;
    }
    std::size_t bytes = 0;
    for (const char* file : {"oracle.xml", "cards_summary.xml"}) {
        pugi::xml_document document;
        if (!document.load_file((std::string(argv[1]) + file).c_str()))
            return 1;
        for (pugi::xml_node record : document.document_element().children())
            bytes += std::strlen(record.attribute("id").value()) +
                     std::strlen(record.attribute("name").value());
    }
    std::printf("%zu\n", bytes);
    return 0;
}
