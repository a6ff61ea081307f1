// Text coders for settings files: BaseTextCoder leaves the text as it is;
// xTextCoder mixes each byte with a key phrase and writes it as two letters
// 'A'..'P' (low four bits first), so a stored settings file carries no readable
// text and only plain ASCII letters.
#pragma once

#include <string>

// The phrase the settings store gives the coder it makes for itself: 26
// characters, five lower-case words. Every settings file is read with the
// phrase it was written with, so this value must never change once files
// exist. Only its first 10 characters take part in the coding.
extern const char* const DefaultKeyPhrase;

class BaseTextCoder {
 public:
  BaseTextCoder() = default;
  virtual ~BaseTextCoder() = default;
  virtual std::string Encode(std::string text);
  virtual std::string Decode(std::string text);
  // Unused by the system; starts at 0.
  virtual unsigned char GetFlag();

 protected:
  unsigned char flag = 0;
};

class xTextCoder : public BaseTextCoder {
 public:
  // The phrase should have at least 10 characters; missing ones count as 0.
  explicit xTextCoder(std::string key);
  ~xTextCoder() override = default;
  // Twice the length.
  std::string Encode(std::string text) override;
  // Half the length (one more byte for an odd length); any text decodes.
  std::string Decode(std::string coded) override;

 private:
  unsigned char Key(size_t j) const;
  std::string key;
};
