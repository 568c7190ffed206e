// Values reach the client whole or not at all: texts are cut only between
// characters, and a value from the database that cannot be sent whole is not
// sent; the user then gets what a failed lookup gives.
#include <gtest/gtest.h>

#include "daemon/tests/raw_radius_client.h"
#include "daemon/tests/staged_daemon.h"
#include "radius_requests.h"
#include "testsupport/test_support.h"

namespace tolmara::daemon {
namespace {

using namespace std::chrono_literals;

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int n = 0; n < times; ++n) text += piece;
  return text;
}

std::vector<std::string> ValuesOf(const std::string& answer, uint8_t type) {
  std::vector<std::string> values;
  if (const std::optional<ParsedPacket> packet = ParseRadiusPacket(answer))
    for (std::string_view value : packet->FindAll(type)) values.emplace_back(value);
  return values;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string whole;
  for (const std::string& piece : pieces) whole += piece;
  return whole;
}

class WholeValuesTest : public ::testing::Test {
 protected:
  // The mobile number is a BLOB column here, as a careless schema might have it.
  WholeValuesTest() {
    tolmara::testing::CreateSqliteDatabase(
        daemon_.Path("users.db"),
        "DROP TABLE IF EXISTS users;"
        "CREATE TABLE users (username TEXT PRIMARY KEY, password TEXT, class TEXT, reply TEXT, challenge TEXT,"
        " mobile BLOB, ipaddr TEXT, ipmask TEXT);\n"
        "INSERT INTO users VALUES ('zed', 'zed-pw', NULL, '" + Repeated("中", 700) + "', '55', NULL, NULL, NULL);\n"
        "INSERT INTO users VALUES ('kim', 'kim-pw', '" + std::string(300, 'c') + "', NULL, NULL, X'3133383030',"
        " '10.1.2.3', NULL);\n"
        "INSERT INTO users VALUES ('amy', 'amy-pw', NULL, NULL, '77', NULL, NULL, NULL);\n");
    for (const char* key : {"EnableChallenge", "EnableClass", "EnableMobile", "EnableIPAddr"})
      daemon_.Configure(std::string(key) + " = 0", std::string(key) + " = 1");
  }

  std::string Answer(const std::string& user, const std::string& password) {
    RawRadiusClient client(daemon_.port(), testing::kSecret);
    client.SendPap(user, password);
    const std::optional<RawRadiusClient::Answer> answer = client.Receive(3s);
    return answer ? answer->bytes : std::string();
  }

  StagedDaemon daemon_;
};

// 2,100 bytes of prompt is more than an answer carries: GlobalReply stands in.
TEST_F(WholeValuesTest, APromptTooLongToSendWholeGivesWayToTheGlobalReply) {
  daemon_.Configure("GlobalReply = ", "GlobalReply = Type the code");
  ASSERT_TRUE(daemon_.Start());
  const std::string answer = Answer("zed", "zed-pw");
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(static_cast<uint8_t>(answer[0]), radius_code::kAccessChallenge);
  EXPECT_EQ(ValuesOf(answer, attribute::kReplyMessage), std::vector<std::string>{"Type the code"});
  EXPECT_TRUE(Has(daemon_.Log(), "[ERR] [tolmarad] [radius] value refused - column QueryPassSQL/ReplyField of user "
                                 "'zed' holds 2100 bytes, more than can be sent\n"))
      << daemon_.Log();
}

// The settings reader hands over a long line in pieces of 1,023 bytes; the
// prompt keeps whole characters only, and each Reply-Message too.
TEST_F(WholeValuesTest, AGlobalReplyLongerThanALineIsCutBetweenCharacters) {
  daemon_.Configure("GlobalReply = ", "GlobalReply = " + Repeated("中", 400));
  ASSERT_TRUE(daemon_.Start());
  const std::string answer = Answer("amy", "amy-pw");
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(static_cast<uint8_t>(answer[0]), radius_code::kAccessChallenge);
  const std::vector<std::string> pieces = ValuesOf(answer, attribute::kReplyMessage);
  for (const std::string& piece : pieces) EXPECT_EQ(piece.size() % 3, 0u) << piece.size();
  const std::string prompt = Joined(pieces);
  EXPECT_EQ(prompt, Repeated("中", static_cast<int>(prompt.size() / 3)));
  EXPECT_GE(prompt.size(), 900u);
}

// A Class of 300 bytes and a mobile number in a BLOB column are not sent, cut or
// in the driver's text for bytes; the accept goes out without them, as when
// their lookups fail, and the address beside them is sent.
TEST_F(WholeValuesTest, AClassTooLongAndABinaryColumnAreLeftOutNotCut) {
  ASSERT_TRUE(daemon_.Start());
  const std::string answer = Answer("kim", "kim-pw");
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(static_cast<uint8_t>(answer[0]), radius_code::kAccessAccept);
  EXPECT_TRUE(ValuesOf(answer, attribute::kClass).empty());
  EXPECT_TRUE(ValuesOf(answer, attribute::kCallbackNumber).empty());
  EXPECT_EQ(ValuesOf(answer, attribute::kFramedIPAddress), std::vector<std::string>{std::string("\x0a\x01\x02\x03", 4)});
  const std::string log = daemon_.Log();
  EXPECT_TRUE(Has(log, "[ERR] [tolmarad] [radius] value refused - column QueryPassSQL/ClassField of user 'kim' holds "
                       "300 bytes, more than one attribute holds\n"))
      << log;
  EXPECT_TRUE(Has(log, "[ERR] [tolmarad] [db] value refused - column mobile of user 'kim' holds binary data\n")) << log;
}

}  // namespace
}  // namespace tolmara::daemon
