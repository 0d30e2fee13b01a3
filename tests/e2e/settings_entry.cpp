// Prints a string entry of a settings file: settings_entry FILE ID.
// Exit code 1 when the file has no such entry, 2 when it cannot be read.
#include <exception>
#include <iostream>
#include <string>

#include "settings/Vop_Config.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: settings_entry FILE ID\n";
        return 2;
    }
    try {
        TConfigFile store(argv[1], ConfigStoreId);
        store.Load();
        const auto* entry = dynamic_cast<const TConfigString*>(store.Find(std::stoi(argv[2]), ctString));
        if (entry == nullptr)
            return 1;
        std::cout << entry->Value << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
}
