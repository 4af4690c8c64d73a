# Game connection and web-request parsers of outside input.
ardenvale_fuzz(frame_parser DEPS net_wire)
ardenvale_fuzz(photo_inspect_judge DEPS net_wire)
ardenvale_fuzz(get_answer DEPS net_wire)
ardenvale_fuzz(response_header DEPS engine_net)
