// View expressions. '&' binds tighter than '|', both to the left; '!' and '+' are
// prefix operators above both. Terms side by side are an error: there is no
// implicit and.
%class VIEWParser
%{
#include "ui/views/ViewLanguage.h"
%}
%token NUMBER FLAG
%left '|'
%left '&'
%right '!' '+'
%start text
%%
text    : expr
        | /* empty */
        ;
expr    : expr '|' expr                 { Op(VIEWOP_OR, -1); }
        | expr '&' expr                 { Op(VIEWOP_AND, -1); }
        | '!' expr                      { Op(VIEWOP_NOT, 0); }
        | '+' expr                      { Op(VIEWOP_MARK, 0); }
        | '(' expr ')'
        | '(' ')'
        | FLAG                          { Flag($1); }
        | '[' bound ',' bound ']'       { Range(VIEWOP_SIZE, $2, $4); }
        | '<' bound ',' bound '>'       { Range(VIEWOP_AGE, $2, $4); }
        ;
bound   : NUMBER
        | '*'                           { $$ = VIEW_NO_BOUND; }
        ;
%%
