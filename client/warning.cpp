#include "client/warning.hpp"

#include <iostream>

namespace libtarro::client {

std::function<void(std::string const&)> output_warning = [](std::string const& text) {
    std::cerr << text << std::endl;
};

}  // namespace libtarro::client
