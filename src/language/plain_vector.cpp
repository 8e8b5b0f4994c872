#include "language/plain_vector.h"

#include "language/number_text.h"
#include "language/tokenizer.h"

bool Read_Plain_Vector(Vector *vector) {
    File_Data *file = Data_File;
    if (!Plain_Reading || Token.End_Of_File || file == nullptr || file->Reader.Next == nullptr)
        return false;
    Scene_Reader &reader = file->Reader;
    const unsigned char *p = reader.Next;
    int32_t line = file->Line_Number;
    int tokens = 0;
    if (Token.Unget_Flag) {
        // The "<" read last ends where the reader is.
        if (Token.Token_Id != LEFT_ANGLE_TOKEN) return false;
    } else {
        p = Skip_Read_Spaces(p, &line);
        if (*p != '<') return false;
        p++;
        tokens++;
    }
    double values[3];
    double number = 0.0;
    for (double &value : values) {
        p = Skip_Read_Spaces(p, &line);
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            p++;
            tokens++;
            p = Skip_Read_Spaces(p, &line);
        }
        if (static_cast<unsigned char>(*p - '0') > 9) return false;
        const unsigned char *past;
        if (!Plain_Number_Value(p, &number, &past)) {
            Number_Token token = Scan_Number_Token(p);
            past = token.End;
            // One past the room of a token's text is the token path's. One
            // that runs to the end of the bytes read is too: the null there
            // is neither a sign, a digit nor ">".
            if (past - p > MAX_STRING_INDEX - 2) return false;
            number = Number_Token_Value(token);
        }
        value = negative ? number * -1.0 : number;
        tokens++;
        p = past;
    }
    p = Skip_Read_Spaces(p, &line);
    if (*p != '>') return false;  // the null at the end is not one
    p++;
    tokens++;

    vector->x = values[0];
    vector->y = values[1];
    vector->z = values[2];
    End_Read_Tokens(RIGHT_ANGLE_TOKEN, p, line, tokens);
    Token.Token_Float = number;
    return true;
}
