// The error box of the platform adapter by itself: shows the box with the
// title on the first line of "message.txt" in the working directory and the
// rest of that file as its text, and ends when the box is dismissed, with exit
// code 0; when no box can be shown, with exit code 2 and the reason on
// standard error.

#include "XMessageBox.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main()
{
    std::ifstream file("message.txt", std::ios::binary);
    if (!file)
    {
        std::cerr << "message_box_app: cannot read message.txt\n";
        return 1;
    }
    std::string title;
    std::getline(file, title);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    std::string failure;
    if (!vantrel::platform::showXMessageBox(title, text, failure))
    {
        std::cerr << "no box: " << failure << '\n';
        return 2;
    }
    return 0;
}
