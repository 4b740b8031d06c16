#pragma once
// A console for tests of the command-line tool: the test says whether a person is
// watching and answering, and plays the person at each Enter prompt.

#include "platform/Console.h"

#include <deque>
#include <functional>

class FakeConsole : public Console {
public:
    bool errorTerminal = false;
    bool inputTerminal = false;
    bool ctrlC = false;
    // The answers to the Enter prompts, in turn: true for Enter, false for the end of
    // the input. Enter once they run out.
    std::deque<bool> answers;
    // What the person does before answering prompt n (1 for the first): sets the reference.
    std::function<void(int prompt)> beforeAnswer;
    int prompts = 0;

    bool errorIsTerminal() override { return errorTerminal; }
    bool inputIsTerminal() override { return inputTerminal; }
    bool waitForEnter() override
    {
        ++prompts;
        if (beforeAnswer)
            beforeAnswer(prompts);
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool interrupted() override { return ctrlC; }
    // One after the other: a test has one thread.
    void runInParallel(const std::vector<std::function<void()>>& jobs) override
    {
        for (const auto& job : jobs)
            job();
    }
};
