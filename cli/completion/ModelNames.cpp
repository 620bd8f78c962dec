// korven_model_names: prints every model name `korven-cli table` takes, one a line, for the shell
// completion of korven-cli (a build tool; not installed).

#include "catalogue/ModelTable.h"
#include "catalogue/servo/ServoFacts.h"

#include <iostream>
#include <set>
#include <string>

int main() {
    std::set<std::string> names;
    const auto offer = [&](std::string_view name) {
        if (!name.empty() && korven::FindModelByName(name) >= 0) names.emplace(name);
    };
    for (const auto& m : korven::DXModelTable()) offer(m.Name);
    for (const auto& servo : korven::ServoModels()) offer(servo.name);
    for (const std::string& n : names) std::cout << n << '\n';
}
